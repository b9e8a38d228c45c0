#!/usr/bin/env bash
# SQL actions of the demo application per second (the action's statement
# and the redirect that follows it; wrk does not follow the redirect) and
# plug-in actions per second (the demo plug-in's confirmation page), against
# SQLite and against PostgreSQL, at 16 kept-alive connections, with the list
# page of bench/list_page.sh measured on the same server in the same run
# beside them.
#
# The SQL action is the demo's contact request ("Požádat o kontakt": one
# UPDATE of one order of the customer), the plug-in action its order
# confirmation ("Potvrzení objednávky": two queries and the page made from
# the plug-in's template), each posted by wrk's Lua script with the login
# cookie of the customer novakova. PostgreSQL runs as a throw-away cluster
# in the temporary folder (initdb, fsync off), loaded with the demo's
# demo.sql. DURATION (default 10s) changes the run time; VORLIN_BENCH_SVC
# names a vorlin_svc to use instead of building one (the demo is then taken
# from VORLIN_DEMO_DIR, default build/apps/demo/app).
set -euo pipefail
trap 'echo "actions.sh: failed at line $LINENO" >&2' ERR

root=$(cd "$(dirname "$0")/.." && pwd)
build=${VORLIN_BENCH_BUILD_DIR:-$root/build-bench}
duration=${DURATION:-10s}
my_orders='{DE000000-0000-0000-0004-000000000001}'
contact_action='{DE000000-0000-0000-0007-000000000001}'
confirmation_action='{DE000000-0000-0000-0007-000000000004}'
all_orders='{DE000000-0000-0000-0004-000000000010}'

source "$root/bench/lib.sh"
need_tools wrk curl cmake ninja python3
find_postgres
svc=$(realpath "$(bench_svc "$build" vorlin_demo act_demo vorlin_regsvr)")
# The plug-in and the registration program of the build that made the server.
svc_build=$(dirname "$(dirname "$svc")")
plugin=$svc_build/plugins/demo/act_demo.so
regsvr=$svc_build/server/vorlin_regsvr
[ -f "$plugin" ] && [ -x "$regsvr" ] || { echo "actions.sh: $plugin or $regsvr is missing" >&2; exit 1; }
demo=${VORLIN_DEMO_DIR:-$build/apps/demo/app}
[ -n "${VORLIN_BENCH_SVC:-}" ] && demo=${VORLIN_DEMO_DIR:-$root/build/apps/demo/app}

bench_workdir

enc() { sed 's/{/%7B/g; s/}/%7D/g' <<<"$1"; }
encoded_orders=$(enc "$my_orders")
encoded_action=$(enc "$contact_action")
encoded_confirmation=$(enc "$confirmation_action")
list_path="/ShowList?ID=$(enc "$all_orders")&rows=25"

# The customer's first order that is not cancelled: the record of the action.
order=$(python3 -c 'import sqlite3, sys
print(sqlite3.connect(sys.argv[1]).execute("select min(id) from objednavky where zakaznik_id = 1001 and stav <> ?", ("zrusena",)).fetchone()[0])' "$demo/demo.sqlite")

# Runs the server on a copy of the demo whose server.ini names $1; sets
# vorlin_port, vorlin_pid and cookie.
start_vorlin() {
  local app=$work/app-$2
  mkdir -p "$app"
  cp -r "$root/apps/vorlin0.ini" "$root/apps/templates" "$root/apps/www" "$app/"
  cp "$demo/demo.sqlite" "$demo/lxrdef.idt" "$demo/user.idt" "$app/"
  sed -E "s|^(RW_\|R_)ConnectionString=.*|\1ConnectionString=$1|" "$root/apps/server.ini" >"$app/server.ini"
  "$regsvr" --home "$app" "$plugin" >/dev/null
  run_vorlin "$app" "$work/vorlin-$2.out"
  cookie=$(bench_login "$vorlin_port" novakova nakupuji)
  salesman_cookie=$(bench_login "$vorlin_port" dvorak obchod)
}

# The action as the order page's form posts it, from that page.
cat >"$work/action.lua" <<EOF
wrk.method = "POST"
wrk.body = "ID=$encoded_orders&EID=$encoded_action&PID=$order"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
EOF
sed "s/$encoded_action/$encoded_confirmation/" "$work/action.lua" >"$work/plugin.lua"

declare -A rps p50 p99
pg_port=$(free_port)
start_postgres "$pg_port" demo "$demo/demo.sql"
backends="SQLite PostgreSQL"
echo "== wrk -t2 -c16 -d$duration, kept-alive connections, on 127.0.0.1 ($(nproc) cores)"
echo "== load before: $(uptime)"
for backend in $backends; do
  if [ "$backend" = SQLite ]; then connection="Provider=SQLite;Data Source=demo.sqlite"
  else connection="Provider=PostgreSQL;Data Source=127.0.0.1:$pg_port;Initial Catalog=demo;User ID=postgres"; fi
  start_vorlin "$connection" "$backend"
  referer="http://127.0.0.1:$vorlin_port/ShowDetail?ID=$encoded_orders&EID=x&PID=$order"
  status=$(curl -s -o /dev/null -w '%{http_code}' --max-time 10 -H "Cookie: $cookie" -H "Referer: $referer" \
    --data "ID=$encoded_orders&EID=$encoded_action&PID=$order" "http://127.0.0.1:$vorlin_port/Action")
  [ "$status" = 302 ] || { echo "actions.sh: the action answered $status, not a redirect" >&2; exit 1; }
  run_wrk "action,$backend" "http://127.0.0.1:$vorlin_port/Action" 16 keepalive -s "$work/action.lua" \
    -H "Cookie: $cookie" -H "Referer: $referer"
  # The plug-in answers with its own page, not a redirect.
  status=$(curl -s -o /dev/null -w '%{http_code}' --max-time 10 -H "Cookie: $cookie" -H "Referer: $referer" \
    --data "ID=$encoded_orders&EID=$encoded_confirmation&PID=$order" "http://127.0.0.1:$vorlin_port/Action")
  [ "$status" = 200 ] || { echo "actions.sh: the plug-in action answered $status, not its page" >&2; exit 1; }
  run_wrk "plugin,$backend" "http://127.0.0.1:$vorlin_port/Action" 16 keepalive -s "$work/plugin.lua" \
    -H "Cookie: $cookie" -H "Referer: $referer"
  run_wrk "list,$backend" "http://127.0.0.1:$vorlin_port$list_path" 16 keepalive -H "Cookie: $salesman_cookie"
  stop_vorlin
done
echo "== load after: $(uptime)"

row_format='%-10s | %14s %9s %9s | %17s %9s %9s | %14s %9s %9s\n'
printf "\n$row_format" backend "SQL actions/s" "p50 ms" "p99 ms" "plug-in actions/s" "p50 ms" "p99 ms" \
  "list pages/s" "p50 ms" "p99 ms"
for backend in $backends; do
  printf "$row_format" "$backend" \
    "${rps[action,$backend]}" "${p50[action,$backend]}" "${p99[action,$backend]}" \
    "${rps[plugin,$backend]}" "${p50[plugin,$backend]}" "${p99[plugin,$backend]}" \
    "${rps[list,$backend]}" "${p50[list,$backend]}" "${p99[list,$backend]}"
done
