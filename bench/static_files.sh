#!/usr/bin/env bash
# Static file throughput of vorlin_svc against nginx on loopback.
#
# Builds vorlin_svc (RelWithDebInfo) into $VORLIN_BENCH_BUILD_DIR (default
# build-bench/), serves a 1 KiB and a 100 KiB file from one temporary
# document root with vorlin_svc (console mode, its own application folder)
# and with nginx (its own configuration, run as the current user), and runs
#   wrk -t2 -c16 -d10s   and   -c64
# for each file against each server, once with -H 'Connection: close' (one
# request per connection) and once with kept-alive connections. Prints
# requests/s, latency p50/p99 and the ratio vorlin/nginx, then stops both
# servers. Every step is bounded in
# time; only 127.0.0.1 is used. DURATION (default 10s) changes the run time;
# VORLIN_BENCH_SVC names a vorlin_svc to use instead of building one.
set -euo pipefail
trap 'echo "static_files.sh: failed at line $LINENO" >&2' ERR

root=$(cd "$(dirname "$0")/.." && pwd)
build=${VORLIN_BENCH_BUILD_DIR:-$root/build-bench}
duration=${DURATION:-10s}

for tool in wrk nginx curl cmake ninja; do
  command -v "$tool" >/dev/null || { echo "static_files.sh: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

source "$root/bench/lib.sh"
svc=$(bench_svc "$build")

bench_workdir

docroot=$work/www
mkdir -p "$docroot" "$work/app"
# Base64 of 3n random bytes is exactly 4n characters: no cut that would end
# the pipe early (and fail the script under pipefail).
head -c 768 /dev/urandom | base64 -w 0 >"$docroot/1k.txt"
head -c 76800 /dev/urandom | base64 -w 0 >"$docroot/100k.txt"

vorlin_port=$(free_port)
nginx_port=$(free_port)
while [ "$nginx_port" = "$vorlin_port" ]; do nginx_port=$(free_port); done

cat >"$work/app/vorlin.ini" <<INI
[OPTIONS]
Port=$vorlin_port
SSLPort=0
DOCROOT=$docroot
FILES=txt
IPALLOW=*
LogRequests=0
INI

"$svc" --home "$work/app" >"$work/vorlin.out" 2>&1 &
vorlin_pid=$!
start_nginx "$nginx_port" "$docroot"

wait_for "http://127.0.0.1:$vorlin_port/1k.txt" || { cat "$work/vorlin.out" >&2; exit 1; }
wait_for "http://127.0.0.1:$nginx_port/1k.txt" || { cat "$work/nginx.out" "$work/nginx/nginx-error.log" >&2; exit 1; }

# Both must serve the very same bytes, or the comparison means nothing.
for file in 1k.txt 100k.txt; do
  for port in "$vorlin_port" "$nginx_port"; do
    if ! curl -s --max-time 5 -o "$work/check" "http://127.0.0.1:$port/$file" || ! cmp -s "$work/check" "$docroot/$file"; then
      echo "static_files.sh: port $port does not serve $file whole" >&2
      exit 1
    fi
  done
done

declare -A rps p50 p99
modes="close keepalive"

echo "== wrk -t2 -d$duration on 127.0.0.1 ($(nproc) cores), servers run side by side"
for mode in $modes; do
  for file in 1k.txt 100k.txt; do
    for conns in 16 64; do
      run_wrk "vorlin,$file,$conns,$mode" "http://127.0.0.1:$vorlin_port/$file" "$conns" "$mode"
      run_wrk "nginx,$file,$conns,$mode" "http://127.0.0.1:$nginx_port/$file" "$conns" "$mode"
    done
  done
done

printf '\n%-9s %-9s %4s | %12s %9s %9s | %12s %9s %9s | %6s\n' mode file conn "vorlin req/s" "p50 ms" "p99 ms" \
  "nginx req/s" "p50 ms" "p99 ms" ratio
for mode in $modes; do
  for file in 1k.txt 100k.txt; do
    for conns in 16 64; do
      k=$file,$conns,$mode
      printf '%-9s %-9s %4s | %12s %9s %9s | %12s %9s %9s | %6s\n' "$mode" "$file" "$conns" \
        "${rps[vorlin,$k]}" "${p50[vorlin,$k]}" "${p99[vorlin,$k]}" \
        "${rps[nginx,$k]}" "${p50[nginx,$k]}" "${p99[nginx,$k]}" "$(ratio "${rps[vorlin,$k]}" "${rps[nginx,$k]}")"
    done
  done
done
