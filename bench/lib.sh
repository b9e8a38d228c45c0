# Shared pieces of the wrk benchmarks against nginx (sourced, not run).
# The caller sets -euo pipefail and $root (the repository), makes its
# temporary folder with bench_workdir, and declares the associative arrays
# rps, p50 and p99.

# Makes the temporary folder $work and removes it, and stops the servers of
# vorlin_pid and nginx_pid, when the script ends.
bench_workdir() {
  work=$(mktemp -d /tmp/vorlin-bench-XXXXXX)
  chmod 755 "$work"  # nginx workers may run as another user and must read the files
  vorlin_pid=""
  nginx_pid=""
  pg_data=""
  cleanup() {
    [ -n "$vorlin_pid" ] && kill "$vorlin_pid" 2>/dev/null && wait "$vorlin_pid" 2>/dev/null || true
    [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null || true
    if [ -n "$pg_data" ] && [ -d "$pg_data" ]; then
      "${as_postgres[@]}" "$pg_bin/pg_ctl" -D "$pg_data" -m immediate -w -s stop >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
  }
  trap cleanup EXIT
  trap 'exit 130' INT TERM
}

# Fails unless every program named is on the PATH.
need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null ||
      { echo "$(basename "$0"): $tool is missing (scripts/install-deps.sh)" >&2; return 1; }
  done
}

# Sets pg_bin (the newest installed PostgreSQL's programs) and as_postgres
# (the prefix that runs them as the postgres user when the script runs as
# root); fails when there is no initdb.
find_postgres() {
  pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
  [ -x "$pg_bin/initdb" ] || { echo "$(basename "$0"): PostgreSQL's initdb is missing" >&2; return 1; }
  as_postgres=()
  if [ "$(id -u)" -eq 0 ]; then as_postgres=(runuser -u postgres --); fi
}

# Starts a throw-away PostgreSQL cluster in $work/pg (fsync off, trust
# logins) on port $1 with the database $2 made from the SQL files that
# follow, in order; bench_workdir's clean-up stops it. Needs find_postgres.
start_postgres() {
  local port=$1 database=$2 file
  pg_data=$work/pg
  mkdir -p "$pg_data" "$work/pgsock"
  chmod 777 "$work/pgsock"
  [ "$(id -u)" -eq 0 ] && chown postgres "$pg_data" "$work/pgsock"
  "${as_postgres[@]}" "$pg_bin/initdb" -D "$pg_data" -A trust -U postgres -E UTF8 --locale=C --no-sync >/dev/null
  "${as_postgres[@]}" "$pg_bin/pg_ctl" -D "$pg_data" -l "$pg_data/server.log" -w -s \
    -o "-p $port -k $work/pgsock -h 127.0.0.1 -c fsync=off -c synchronous_commit=off -c max_connections=200" start
  "${as_postgres[@]}" "$pg_bin/psql" -q -h 127.0.0.1 -p "$port" -U postgres -c "create database $database" >/dev/null
  for file in "${@:3}"; do
    "${as_postgres[@]}" "$pg_bin/psql" -q -h 127.0.0.1 -p "$port" -U postgres -d "$database" -v ON_ERROR_STOP=1 \
      -f "$file" >/dev/null
  done
}

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

wait_for() {  # url: waits up to 10 s until it answers 200
  for _ in $(seq 100); do
    if [ "$(curl -s -o /dev/null -w '%{http_code}' --max-time 1 "$1")" = 200 ]; then return 0; fi
    sleep 0.1
  done
  echo "$(basename "$0"): $1 does not answer" >&2
  return 1
}

# Runs $svc on the application folder app (its vorlin.ini: apps/vorlin.ini
# on a free port, request logging off), its output in out; sets vorlin_port
# and vorlin_pid and waits until it answers.
run_vorlin() {  # app out
  vorlin_port=$(free_port)
  sed -e "s/^Port=.*/Port=$vorlin_port/" -e 's/^LogRequests=.*/LogRequests=0/' "$root/apps/vorlin.ini" >"$1/vorlin.ini"
  (cd "$1" && exec "$svc" --home "$1") >"$2" 2>&1 &
  vorlin_pid=$!
  wait_for "http://127.0.0.1:$vorlin_port/main" || { cat "$2" >&2; exit 1; }
}

stop_vorlin() { kill "$vorlin_pid" && wait "$vorlin_pid" 2>/dev/null || true; vorlin_pid=""; }

# Whether a tree that bench_svc configures builds the micro-benchmark
# program too; a script that reports one of its figures sets it ON.
bench_build_micro=OFF

# Builds vorlin_svc into $1 (configured RelWithDebInfo unless $1 is
# configured already) unless VORLIN_BENCH_SVC names one; prints its path.
bench_svc() {
  if [ -n "${VORLIN_BENCH_SVC:-}" ]; then echo "$VORLIN_BENCH_SVC"; return; fi
  echo "== building vorlin_svc in $1" >&2
  local build_log
  build_log=$(mktemp /tmp/vorlin-bench-build-XXXXXX.log)
  # A tree that is already configured (for example the developer's own build)
  # keeps its options: only the missing targets are built in it.
  local configure=(true)
  if [ ! -f "$1/CMakeCache.txt" ]; then
    configure=(cmake -S "$root" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLIN_BUILD_TESTS=OFF
               -DVORLIN_BUILD_BENCH="$bench_build_micro")
  elif [ "$bench_build_micro" = ON ] && ! grep -q '^VORLIN_BUILD_BENCH:BOOL=ON$' "$1/CMakeCache.txt"; then
    # Only the micro-benchmarks are added; the tree keeps its other options.
    configure=(cmake -S "$root" -B "$1" -DVORLIN_BUILD_BENCH=ON)
  fi
  if ! { "${configure[@]}" && timeout 1800 ninja -C "$1" -j2 vorlin_svc "${@:2}"; } >"$build_log" 2>&1; then
    tail -40 "$build_log" >&2
    echo "$(basename "$0"): the build failed (log: $build_log)" >&2
    return 1
  fi
  rm -f "$build_log"
  echo "$1/server/vorlin_svc"
}

# Starts nginx serving the folder $2 on port $1 from its own configuration
# in $work/nginx (run as the current user); sets nginx_pid.
start_nginx() {
  mkdir -p "$work/nginx"
  local user_line=""
  if [ "$(id -u)" -eq 0 ]; then user_line="user $(id -un) $(id -gn);"; fi
  sed -e "s|@WORKDIR@|$work/nginx|g" -e "s|@PORT@|$1|g" -e "s|@DOCROOT@|$2|g" \
    -e "s|@USER@|$user_line|g" "$root/bench/nginx.conf.in" >"$work/nginx/nginx.conf"
  nginx -e "$work/nginx/nginx-error.log" -c "$work/nginx/nginx.conf" -g 'daemon off;' >"$work/nginx.out" 2>&1 &
  nginx_pid=$!
}

# Logs in on the server at port $1 as user $2 with password $3 (the
# cookie jar goes to $work); prints the value of the Cookie header that
# carries the login.
bench_login() {
  local jar=$work/cookies cookie
  curl -s --max-time 10 -c "$jar" -b "$jar" -o /dev/null \
    --data "logdest=/main&logqry=&USRNAME=$2&PSWD=$3" "http://127.0.0.1:$1/CheckLogin"
  cookie=$(awk -F'\t' 'NF >= 7 && $0 !~ /^# / {printf "%s%s=%s", sep, $6, $7; sep="; "}' "$jar")
  [ -n "$cookie" ] || { echo "$(basename "$0"): the login gave no cookie" >&2; return 1; }
  echo "$cookie"
}

# The server's (vorlin_pid) resident memory now (VmRSS) and at its peak
# (VmHWM), in MiB.
server_memory() {
  awk '/^VmRSS|^VmHWM/ {printf "%s %.1f MiB  ", $1, $2 / 1024}' "/proc/$vorlin_pid/status"
}

# wrk's "--latency" percentiles are printed in us, ms or s; normalise to ms.
to_ms() {
  awk -v v="$1" 'BEGIN {
    n = v + 0; u = v; sub(/^[0-9.]+/, "", u)
    if (u == "us") n /= 1000; else if (u == "s") n *= 1000; else if (u == "m") n *= 60000
    printf "%.2f", n }'
}

# One wrk run; fills rps (good answers per second), p50 and p99 under the
# key $1 and reports errors.
# Arguments: key url connections mode(close|keepalive) [extra wrk options].
run_wrk() {
  local key=$1 url=$2 conns=$3 mode=$4 out
  local header=()
  [ "$mode" = close ] && header=(-H 'Connection: close')
  out=$(timeout 120 wrk -t2 -c"$conns" -d"$duration" --latency "${header[@]}" "${@:5}" "$url")
  # Answers other than 2xx/3xx (such as the server's "too many concurrent
  # connections" 500) are not throughput: count only the good ones.
  rps[$key]=$(awk '/ requests in / {n = $1; t = $4 + 0; if ($4 ~ /ms,$/) t /= 1000; else if ($4 ~ /m,$/) t *= 60}
                   /^  Non-2xx or 3xx responses:/ {bad = $5}
                   END {if (t > 0) printf "%.2f", (n - bad) / t}' <<<"$out")
  p50[$key]=$(to_ms "$(awk '$1 == "50%" {print $2}' <<<"$out")")
  p99[$key]=$(to_ms "$(awk '$1 == "99%" {print $2}' <<<"$out")")
  local errors
  errors=$(awk '/Socket errors|Non-2xx/' <<<"$out")
  [ -z "$errors" ] || echo "  $key: $errors"
}

ratio() {  # a b: a / b with two decimals
  awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'
}
