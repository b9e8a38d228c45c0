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

svc=${VORLIN_BENCH_SVC:-}
if [ -z "$svc" ]; then
  echo "== building vorlin_svc (RelWithDebInfo) in $build"
  build_log=$(mktemp /tmp/vorlin-bench-build-XXXXXX.log)
  if ! { cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
           -DVORLIN_BUILD_TESTS=OFF -DVORLIN_BUILD_BENCH=OFF &&
         timeout 1800 ninja -C "$build" -j2 vorlin_svc; } >"$build_log" 2>&1; then
    tail -40 "$build_log" >&2
    echo "static_files.sh: the build failed (log: $build_log)" >&2
    exit 1
  fi
  rm -f "$build_log"
  svc=$build/server/vorlin_svc
fi

work=$(mktemp -d /tmp/vorlin-bench-XXXXXX)
chmod 755 "$work"  # nginx workers may run as another user and must read the files
vorlin_pid=""
nginx_pid=""
cleanup() {
  [ -n "$vorlin_pid" ] && kill "$vorlin_pid" 2>/dev/null && wait "$vorlin_pid" 2>/dev/null || true
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

wait_for() {  # url: waits up to 10 s until it answers 200
  for _ in $(seq 100); do
    if [ "$(curl -s -o /dev/null -w '%{http_code}' --max-time 1 "$1")" = 200 ]; then return 0; fi
    sleep 0.1
  done
  echo "static_files.sh: $1 does not answer" >&2
  return 1
}

docroot=$work/www
mkdir -p "$docroot" "$work/app" "$work/nginx"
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

user_line=""
if [ "$(id -u)" -eq 0 ]; then user_line="user $(id -un) $(id -gn);"; fi
sed -e "s|@WORKDIR@|$work/nginx|g" -e "s|@PORT@|$nginx_port|g" -e "s|@DOCROOT@|$docroot|g" \
  -e "s|@USER@|$user_line|g" "$root/bench/nginx.conf.in" >"$work/nginx/nginx.conf"

"$svc" --home "$work/app" >"$work/vorlin.out" 2>&1 &
vorlin_pid=$!
nginx -e "$work/nginx/nginx-error.log" -c "$work/nginx/nginx.conf" -g 'daemon off;' >"$work/nginx.out" 2>&1 &
nginx_pid=$!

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

# wrk's "--latency" percentiles are printed in us, ms or s; normalise to ms.
to_ms() {
  awk -v v="$1" 'BEGIN {
    n = v + 0; u = v; sub(/^[0-9.]+/, "", u)
    if (u == "us") n /= 1000; else if (u == "s") n *= 1000; else if (u == "m") n *= 60000
    printf "%.2f", n }'
}

declare -A rps p50 p99
modes="close keepalive"
run_wrk() {  # name port file connections mode
  local out
  local header=()
  [ "$5" = close ] && header=(-H 'Connection: close')
  out=$(timeout 120 wrk -t2 -c"$4" -d"$duration" --latency "${header[@]}" "http://127.0.0.1:$2/$3")
  local k=$1,$3,$4,$5
  rps[$k]=$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")
  p50[$k]=$(to_ms "$(awk '$1 == "50%" {print $2}' <<<"$out")")
  p99[$k]=$(to_ms "$(awk '$1 == "99%" {print $2}' <<<"$out")")
  local errors
  errors=$(awk '/Socket errors|Non-2xx/' <<<"$out")
  [ -z "$errors" ] || echo "  $1 $3 c$4 $5: $errors"
}

echo "== wrk -t2 -d$duration on 127.0.0.1 ($(nproc) cores), servers run side by side"
for mode in $modes; do
  for file in 1k.txt 100k.txt; do
    for conns in 16 64; do
      run_wrk vorlin "$vorlin_port" "$file" "$conns" "$mode"
      run_wrk nginx "$nginx_port" "$file" "$conns" "$mode"
    done
  done
done

printf '\n%-9s %-9s %4s | %12s %9s %9s | %12s %9s %9s | %6s\n' mode file conn "vorlin req/s" "p50 ms" "p99 ms" \
  "nginx req/s" "p50 ms" "p99 ms" ratio
for mode in $modes; do
  for file in 1k.txt 100k.txt; do
    for conns in 16 64; do
      k=$file,$conns,$mode
      ratio=$(awk -v a="${rps[vorlin,$k]}" -v b="${rps[nginx,$k]}" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')
      printf '%-9s %-9s %4s | %12s %9s %9s | %12s %9s %9s | %6s\n' "$mode" "$file" "$conns" \
        "${rps[vorlin,$k]}" "${p50[vorlin,$k]}" "${p99[vorlin,$k]}" \
        "${rps[nginx,$k]}" "${p50[nginx,$k]}" "${p99[nginx,$k]}" "$ratio"
    done
  done
done
