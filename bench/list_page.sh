#!/usr/bin/env bash
# A full list page of the demo application against nginx serving a saved
# copy of the same page, on loopback.
#
# Builds vorlin_svc and the demo (RelWithDebInfo) into
# $VORLIN_BENCH_BUILD_DIR (default build-bench/), runs the server on a copy
# of the demo's application folder (SQLite), logs in once with curl as the
# salesman (the overview of all orders: 10 columns) and reuses that cookie,
# saves the list page with 25 rows for nginx, and runs
#   wrk -t2 -c16 -d10s   and   -c64
# against both, once with -H 'Connection: close' (one request per
# connection) and once with kept-alive connections. Prints requests/s,
# latency p50/p99, the ratio vorlin/nginx, the machine's load, and the
# server's resident memory (VmRSS, VmHWM from /proc) idle and at the end of
# each load. DURATION (default 10s) changes the run time; VORLIN_BENCH_SVC
# names a vorlin_svc to use instead of building one (the demo is then taken
# from VORLIN_DEMO_DIR, default build/apps/demo/app).
set -euo pipefail
trap 'echo "list_page.sh: failed at line $LINENO" >&2' ERR

root=$(cd "$(dirname "$0")/.." && pwd)
build=${VORLIN_BENCH_BUILD_DIR:-$root/build-bench}
duration=${DURATION:-10s}
list_id='{DE000000-0000-0000-0004-000000000010}'
rows=25

for tool in wrk nginx curl cmake ninja; do
  command -v "$tool" >/dev/null || { echo "list_page.sh: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

source "$root/bench/lib.sh"
svc=$(realpath "$(bench_svc "$build" vorlin_demo)")
demo=${VORLIN_DEMO_DIR:-$build/apps/demo/app}
[ -n "${VORLIN_BENCH_SVC:-}" ] && demo=${VORLIN_DEMO_DIR:-$root/build/apps/demo/app}

bench_workdir

app=$work/app
docroot=$work/www
mkdir -p "$app" "$docroot"
cp -r "$root/apps/vorlin0.ini" "$root/apps/server.ini" "$root/apps/templates" "$root/apps/www" "$app/"
cp "$demo/demo.sqlite" "$demo/lxrdef.idt" "$demo/user.idt" "$app/"

run_vorlin "$app" "$work/vorlin.out"
nginx_port=$(free_port)  # the server holds its port by now
start_nginx "$nginx_port" "$docroot"

cookie=$(bench_login "$vorlin_port" dvorak obchod)
path="/ShowList?ID=$(sed 's/{/%7B/; s/}/%7D/' <<<"$list_id")&rows=$rows"
curl -s --max-time 10 -H "Cookie: $cookie" -o "$docroot/list.html" "http://127.0.0.1:$vorlin_port$path"
shown=$(grep -c '<TD>OBJ-' "$docroot/list.html" || true)
[ "$shown" = "$rows" ] || { echo "list_page.sh: the list shows $shown rows, not $rows" >&2; exit 1; }
wait_for "http://127.0.0.1:$nginx_port/list.html" || { cat "$work/nginx.out" "$work/nginx/nginx-error.log" >&2; exit 1; }

declare -A rps p50 p99 mem
modes="close keepalive"
echo "== page $path: $(wc -c <"$docroot/list.html") bytes, $rows rows"
echo "== server idle after one page: $(server_memory)"
echo "== wrk -t2 -d$duration on 127.0.0.1 ($(nproc) cores), servers run side by side"
echo "== load before: $(uptime)"
for mode in $modes; do
  for conns in 16 64; do
    run_wrk "vorlin,$conns,$mode" "http://127.0.0.1:$vorlin_port$path" "$conns" "$mode" -H "Cookie: $cookie"
    mem[$conns,$mode]=$(server_memory)
    run_wrk "nginx,$conns,$mode" "http://127.0.0.1:$nginx_port/list.html" "$conns" "$mode"
  done
done
echo "== load after: $(uptime)"

printf '\n%-9s %4s | %12s %9s %9s | %12s %9s %9s | %6s | %s\n' mode conn "vorlin req/s" "p50 ms" "p99 ms" \
  "nginx req/s" "p50 ms" "p99 ms" ratio "vorlin memory at the end of its run"
for mode in $modes; do
  for conns in 16 64; do
    k=$conns,$mode
    printf '%-9s %4s | %12s %9s %9s | %12s %9s %9s | %6s | %s\n' "$mode" "$conns" \
      "${rps[vorlin,$k]}" "${p50[vorlin,$k]}" "${p99[vorlin,$k]}" \
      "${rps[nginx,$k]}" "${p50[nginx,$k]}" "${p99[nginx,$k]}" "$(ratio "${rps[vorlin,$k]}" "${rps[nginx,$k]}")" \
      "${mem[$k]}"
  done
done
