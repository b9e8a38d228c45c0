#!/usr/bin/env bash
# Action plug-ins per second through the server, against PostgreSQL, at 8
# kept-alive connections, with p50/p99 latency and the CPU time that the
# server and PostgreSQL spent per action.
#
# Attendance updates: the attendance plug-in's update of one payroll row
# (the row read in its column groups, the changed items written with their
# hand-entry marks in one transaction), posted by wrk's Lua script with the
# login cookie of the cost-centre manager "vedouci" for a row picked at
# random among 1000 open rows of his centre, with hours that differ on every
# request so that every update writes. The application is the plug-ins'
# test model (tests/plugins/model), compiled here by the model tool; the
# database is a throw-away PostgreSQL cluster in the temporary folder
# (initdb, fsync off) made by the plug-in's schema script.
#
# Charter checkouts: the checkout benchmark of the micro-benchmark program
# (bench/CharterBench.cpp) at 8 threads, each a visitor with a database
# connection of its own who books a trip with 5 priced components and 3
# participants with their transport (untimed) and checks out (timed): the
# order with its lines, participants and their services written in one
# transaction, the confirmation mail made but not sent. It runs the plug-in
# library as the server does, without HTTP, against the tests' throw-away
# PostgreSQL server: its row shows checkouts per second only.
#
# DURATION (default 10s) changes the run time; VORLIN_BENCH_SVC names a
# vorlin_svc to use instead of building one (the plug-ins, the registration
# program, the model tool and the micro-benchmark program are taken from the
# same build).
set -euo pipefail
trap 'echo "plugins.sh: failed at line $LINENO" >&2' ERR

root=$(cd "$(dirname "$0")/.." && pwd)
build=${VORLIN_BENCH_BUILD_DIR:-$root/build-bench}
duration=${DURATION:-10s}
connections=8
rows=1000
attendance_item='{A7000000-0000-0000-0004-000000000001}'
attendance_action='{A7000000-0000-0000-0007-000000000001}'

source "$root/bench/lib.sh"
need_tools wrk curl cmake ninja python3
find_postgres
bench_build_micro=ON
svc=$(realpath "$(bench_svc "$build" act_attendance vorlin_regsvr vorlin_model_tool vorlin_bench)")
svc_build=$(dirname "$(dirname "$svc")")
attendance=$svc_build/plugins/attendance/act_attendance.so
regsvr=$svc_build/server/vorlin_regsvr
model_tool=$svc_build/server/vorlin_model
micro=$svc_build/bench/vorlin_bench
for file in "$attendance" "$regsvr" "$model_tool" "$micro"; do
  [ -f "$file" ] || { echo "plugins.sh: $file is missing" >&2; exit 1; }
done

bench_workdir
enc() { sed 's/{/%7B/g; s/}/%7D/g' <<<"$1"; }

# The payroll: one centre, $rows employees, an open row each.
cat >"$work/payroll.sql" <<EOF
insert into stred (idstred, nazev) values (10, 'Dílna');
insert into personal (idpersonal, jmeno, oscislo, stredisko)
  select i, 'Zaměstnanec ' || i, lpad(i::text, 4, '0'), 10 from generate_series(1, $rows) i;
insert into mzdy (GUID, IdPersonal, Rok, Mesic)
  select ('b0000000-0000-0000-0000-' || lpad(i::text, 12, '0'))::uuid, i, 2026, 11 from generate_series(1, $rows) i;
EOF
pg_port=$(free_port)
start_postgres "$pg_port" payroll "$root/plugins/attendance/sql/attendance.sql" "$work/payroll.sql"
psql_payroll() {
  "${as_postgres[@]}" "$pg_bin/psql" -qtA -h 127.0.0.1 -p "$pg_port" -U postgres -d payroll -c "$1"
}

# The application folder: the test model, the plug-in registered into it.
app=$work/app
mkdir -p "$app"
cp -r "$root/apps/vorlin0.ini" "$root/apps/templates" "$root/apps/www" "$app/"
"$model_tool" build-definition "$root/tests/plugins/model/definition.xml" -o "$app/lxrdef.idt" >/dev/null
"$model_tool" import-accounts "$root/tests/plugins/model/accounts.xml" "$app" >/dev/null
connection="Provider=PostgreSQL;Data Source=127.0.0.1:$pg_port;Initial Catalog=payroll;User ID=postgres"
printf '[CONNECTION]\nCommandTimeout=30\nRW_ConnectionString=%s\nR_ConnectionString=%s\nSupportsCatalogs=0\n' \
  "$connection" "$connection" >"$app/server.ini"
"$regsvr" --home "$app" "$attendance" >/dev/null
run_vorlin "$app" "$work/vorlin.out"
cookie=$(bench_login "$vorlin_port" vedouci dilna-heslo)
url="http://127.0.0.1:$vorlin_port/Action"
referer="http://127.0.0.1:$vorlin_port/ShowList?ID=$(enc "$attendance_item")"

# The update form of a random row; the hours change on every request.
cat >"$work/attendance.lua" <<EOF
local rows = $rows
local counter = 0
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
function request()
  counter = counter + 1
  local guid = string.format("b0000000-0000-0000-0000-%012d", math.random(1, rows))
  local body = "ID=$(enc "$attendance_item")&EID=$(enc "$attendance_action")&PID=" .. guid ..
    "&ActionIndex=1&HOdprDny=" .. (counter % 23) .. "&HOdprHod=" .. (counter % 180) .. ",5" ..
    "&HPrescas1=0&HOdprSvatek=0&HNoc1=0&HOdpol1=0&HSoNe1=0&HSoNe2=0&HDovolena=8&HPlacVolno=0" ..
    "&HNeplacVolno=0&Zaloha=500&Zaklad=" .. (20000 + counter % 1000) .. "&OsobPripl=0&VykonOdmen=0&MimOdmena=0" ..
    "&Premie=0&VykonPr=100&OstatniOdm=0&DohodaPrace=0&DohodaCinnost=0&CestNahrDo=0&Odbory=0&PodnikPohl=0" ..
    "&NahrVlVec=0&Poznamka=bez+pozn%C3%A1mky"
  -- nil headers: wrk's own, with the login cookie and the referer.
  return wrk.format("POST", nil, nil, body)
end
EOF

# One update by hand: it must land back on the form page and write the row.
first='b0000000-0000-0000-0000-000000000001'
location=$(curl -s -o /dev/null -w '%{http_code} %{redirect_url}' --max-time 10 -H "Cookie: $cookie" \
  -H "Referer: $referer" --data "ID=$(enc "$attendance_item")&EID=$(enc "$attendance_action")&PID=$first&ActionIndex=1&HOdprDny=1&HOdprHod=7,5&HPrescas1=0&HOdprSvatek=0&HNoc1=0&HOdpol1=0&HSoNe1=0&HSoNe2=0&HDovolena=0&HPlacVolno=0&HNeplacVolno=0&Zaloha=0&Zaklad=1&OsobPripl=0&VykonOdmen=0&MimOdmena=0&Premie=0&VykonPr=100&OstatniOdm=0&DohodaPrace=0&DohodaCinnost=0&CestNahrDo=0&Odbory=0&PodnikPohl=0&NahrVlVec=0&Poznamka=x" \
  "$url")
[ "$location" = "302 $referer" ] || { echo "plugins.sh: the update answered \"$location\"" >&2; exit 1; }
[ "$(psql_payroll "select HOdprHod from mzdy where GUID = '$first'")" = 7.5 ] ||
  { echo "plugins.sh: the update wrote nothing" >&2; exit 1; }

# CPU seconds (user and system) of a process and its children that ended.
cpu_seconds() {
  awk -v hz="$(getconf CLK_TCK)" '{ printf "%.2f", ($14 + $15 + $16 + $17) / hz }' "/proc/$1/stat"
}
# Of PostgreSQL: the postmaster and its children (the server's connections).
postgres_cpu() {
  local postmaster total=0 pid
  postmaster=$(head -1 "$pg_data/postmaster.pid")
  for pid in $postmaster $(ps --ppid "$postmaster" -o pid=); do
    [ -r "/proc/$pid/stat" ] && total=$(awk -v a="$total" -v b="$(cpu_seconds "$pid")" 'BEGIN {print a + b}')
  done
  echo "$total"
}

declare -A rps p50 p99
echo "== wrk -t2 -c$connections -d$duration, kept-alive connections, on 127.0.0.1 ($(nproc) cores)"
echo "== load before: $(uptime)"
written_before=$(psql_payroll "select sum(n_tup_upd) from pg_stat_user_tables where relname = 'mzdy'")
svc_cpu=$(cpu_seconds "$vorlin_pid")
pg_cpu=$(postgres_cpu)
run_wrk attendance "$url" "$connections" keepalive -s "$work/attendance.lua" -H "Cookie: $cookie" \
  -H "Referer: $referer"
svc_cpu=$(awk -v a="$(cpu_seconds "$vorlin_pid")" -v b="$svc_cpu" 'BEGIN {print a - b}')
pg_cpu=$(awk -v a="$(postgres_cpu)" -v b="$pg_cpu" 'BEGIN {print a - b}')
echo "== load after: $(uptime)"
memory=$(server_memory)
# Its connections report their statistics when they end.
stop_vorlin
sleep 0.5
written=$(psql_payroll "select sum(n_tup_upd) from pg_stat_user_tables where relname = 'mzdy'")
seconds=${duration%s}
actions=$(awk -v r="${rps[attendance]}" -v s="$seconds" 'BEGIN {printf "%d", r * s}')

# The charter checkouts once the server is gone, so that they have the
# machine to themselves.
echo "== charter checkouts: $(basename "$micro") BM_CharterCheckout at $connections threads, ${seconds}s"
rps[charter]=$("$micro" --benchmark_filter="^BM_CharterCheckout/real_time/threads:$connections\$" \
  --benchmark_min_time="$seconds" --benchmark_format=json 2>"$work/charter.err" |
  python3 -c 'import json, sys; print("%.2f" % json.load(sys.stdin)["benchmarks"][0]["items_per_second"])') ||
  { cat "$work/charter.err" >&2; exit 1; }

row_format='%-24s | %10s %9s %9s | %16s %16s\n'
printf "\n$row_format" plug-in "actions/s" "p50 ms" "p99 ms" "server CPU ms/op" "PostgreSQL ms/op"
printf "$row_format" "attendance update" "${rps[attendance]}" "${p50[attendance]}" "${p99[attendance]}" \
  "$(awk -v c="$svc_cpu" -v n="$actions" 'BEGIN {if (n > 0) printf "%.2f", c * 1000 / n}')" \
  "$(awk -v c="$pg_cpu" -v n="$actions" 'BEGIN {if (n > 0) printf "%.2f", c * 1000 / n}')"
printf "$row_format" "charter checkout *" "${rps[charter]}" - - - -
echo "* through the plug-in library at $connections threads, without HTTP (see the head of this script)"
echo "payroll row updates in PostgreSQL during the run: $((written - written_before))"
echo "server memory: $memory"
