#!/usr/bin/env bash
# Thumbnails per second of the database picture page (/ShowImg) of the demo
# application, on loopback.
#
# Builds vorlin_svc and the demo (RelWithDebInfo) into
# $VORLIN_BENCH_BUILD_DIR (default build-bench/), makes a photo-like
# 1-megapixel (1152 x 864) and 12-megapixel (4000 x 3000) JPEG with
# vorlin_demo_data --photo (camera sizes, which the JPEG decoder can read
# at a reduced size), stores them as the pictures of goods 1 and 2 in a
# copy of the demo's SQLite file, logs in once with curl as a customer and
# reuses that cookie, and runs
#   wrk -t2 -c16 -d10s   (kept-alive connections)
# on each picture fitted to 40x40 and to 400x400. Prints thumbnails/s,
# latency p50/p99, the server's processor time per thumbnail (which tells
# the rate the cores allow on a machine busy with other work), the size of
# one answer, and the server's resident memory (VmRSS, VmHWM = peak) after
# each run. DURATION (default 10s) changes the
# run time; VORLIN_BENCH_SVC names a vorlin_svc to use instead of building
# one (the demo and its generator are then taken from VORLIN_DEMO_BUILD,
# default build/).
set -euo pipefail
trap 'echo "thumbnails.sh: failed at line $LINENO" >&2' ERR

root=$(cd "$(dirname "$0")/.." && pwd)
build=${VORLIN_BENCH_BUILD_DIR:-$root/build-bench}
duration=${DURATION:-10s}
catalog_id='{DE000000-0000-0000-0004-000000000003}'

for tool in wrk curl cmake ninja; do
  command -v "$tool" >/dev/null || { echo "thumbnails.sh: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

source "$root/bench/lib.sh"
svc=$(realpath "$(bench_svc "$build" vorlin_demo vorlin_sql)")
tools=$build
[ -n "${VORLIN_BENCH_SVC:-}" ] && tools=${VORLIN_DEMO_BUILD:-$root/build}
demo=$tools/apps/demo/app

bench_workdir

app=$work/app
mkdir -p "$app"
cp -r "$root/apps/vorlin0.ini" "$root/apps/server.ini" "$root/apps/templates" "$root/apps/www" "$app/"
cp "$demo/demo.sqlite" "$demo/lxrdef.idt" "$demo/user.idt" "$app/"

# The two photos become the pictures of goods 1 and 2.
declare -A goods=([1mp]=1 [12mp]=2)
"$tools/apps/demo/vorlin_demo_data" --photo 1152 864 -o "$work/1mp.jpg"
"$tools/apps/demo/vorlin_demo_data" --photo 4000 3000 -o "$work/12mp.jpg"
for name in 1mp 12mp; do
  { printf "update produkty set foto = decode('"; od -An -v -tx1 "$work/$name.jpg" | tr -d ' \n'
    printf "', 'hex') where id = %s;\n" "${goods[$name]}"; } |
    "$tools/server/vorlin_sql" --connection "Provider=SQLite;Data Source=$app/demo.sqlite" >/dev/null
done

port=$(free_port)
sed -e "s/^Port=.*/Port=$port/" -e 's/^LogRequests=.*/LogRequests=0/' "$root/apps/vorlin.ini" >"$app/vorlin.ini"
(cd "$app" && exec "$svc" --home "$app") >"$work/vorlin.out" 2>&1 &
vorlin_pid=$!
wait_for "http://127.0.0.1:$port/main" || { cat "$work/vorlin.out" >&2; exit 1; }

cookie=$(bench_login "$port" novakova nakupuji)

cpu_ms() {  # the server's processor time so far (user and system), in ms
  awk -v hz="$(getconf CLK_TCK)" '{printf "%d", ($14 + $15) * 1000 / hz}' "/proc/$vorlin_pid/stat"
}

picture_path() {  # name box
  echo "/ShowImg?ID=$(sed 's/{/%7B/; s/}/%7D/' <<<"$catalog_id")&PID=${goods[$1]}&IMGF=foto&IMGW=$2&IMGH=$2"
}

declare -A rps p50 p99 mem bytes cpu
echo "== photos: 1mp $(wc -c <"$work/1mp.jpg") bytes, 12mp $(wc -c <"$work/12mp.jpg") bytes"
echo "== server idle: $(server_memory)"
echo "== wrk -t2 -c16 -d$duration on 127.0.0.1 ($(nproc) cores), kept-alive connections"
echo "== load before: $(uptime)"
for name in 1mp 12mp; do
  for box in 40 400; do
    url="http://127.0.0.1:$port$(picture_path "$name" "$box")"
    answer=$(curl -s --max-time 30 -H "Cookie: $cookie" -o "$work/answer.jpg" -w '%{http_code} %{content_type}' "$url")
    [ "$answer" = "200 image/jpeg" ] || { echo "thumbnails.sh: $url answered $answer" >&2; exit 1; }
    bytes[$name,$box]=$(wc -c <"$work/answer.jpg")
    before=$(cpu_ms)
    run_wrk "$name,$box" "$url" 16 keepalive -H "Cookie: $cookie"
    mem[$name,$box]=$(server_memory)
    # Processor time per thumbnail: what the machine's cores allow when
    # nothing else runs, whatever else ran meanwhile.
    cpu[$name,$box]=$(awk -v ms=$(($(cpu_ms) - before)) -v rps="${rps[$name,$box]}" -v d="${duration%s}" \
                        'BEGIN {if (rps > 0) printf "%.1f", ms / (rps * d); else print "-"}')
  done
done
echo "== load after: $(uptime)"

printf '\n%-6s %8s | %12s %9s %9s | %11s | %9s | %s\n' photo box "thumbs/s" "p50 ms" "p99 ms" "cpu ms each" "bytes" \
  "server memory at the end of the run"
for name in 1mp 12mp; do
  for box in 40 400; do
    k=$name,$box
    printf '%-6s %8s | %12s %9s %9s | %11s | %9s | %s\n' "$name" "${box}x$box" "${rps[$k]}" "${p50[$k]}" \
      "${p99[$k]}" "${cpu[$k]}" "${bytes[$k]}" "${mem[$k]}"
  done
done
