#!/usr/bin/env python3
"""A normal client's latency while many slow clients hold connections.

Starts vorlin_svc (console mode, its own temporary application folder, a
free loopback port) serving a 1 KiB file, measures a normal client that
fetches it again and again (one request per connection, one at a time),
first alone, then while SLOW clients (default 1000) trickle their requests:
half of them send a header one byte per second and never finish it, half
send a whole header announcing a body and then trickle the body one byte per
second. The slow clients run in a child process of their own so that they
do not steal the measuring thread's time.

Prints p50, p99 and the maximum latency of both runs, how many of the
normal client's requests failed, and how many slow connections were still
open at the end (the server's header and body time limits are its
defaults, which are longer than a run). With --limit the server keeps its
per-address connection limit (every client is 127.0.0.1, like an office
behind one NAT address); with --headers-only every slow client trickles its
header. Every step is bounded in time and count; only 127.0.0.1 is used.

  bench/slow_clients.py [--svc PATH] [--slow N] [--requests N] [--limit N] [--headers-only]

PATH defaults to $VORLIN_BENCH_SVC, else build-bench/server/vorlin_svc.
"""
import argparse
import os
import resource
import selectors
import signal
import socket
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FILE_BYTES = b"x" * 1024


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def raise_file_limit(wanted):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < wanted:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(wanted, hard), hard))


def fetch(port, timeout=10.0):
    """One GET of the file on a new connection; the seconds it took."""
    started = time.perf_counter()
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        s.sendall(b"GET /1k.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
        answer = b""
        while True:
            part = s.recv(65536)
            if not part:
                break
            answer += part
    elapsed = time.perf_counter() - started
    head, _, body = answer.partition(b"\r\n\r\n")
    if not head.startswith(b"HTTP/1.1 200") or body != FILE_BYTES:
        raise RuntimeError("wrong answer: %r" % head[:80])
    return elapsed


def measure(port, requests):
    """p50, p99 and max of the answered requests (ms), and how many failed."""
    times = []
    failed = 0
    for _ in range(requests):
        try:
            times.append(fetch(port))
        except (OSError, RuntimeError):
            failed += 1
    times.sort()
    if not times:
        return float("nan"), float("nan"), float("nan"), failed
    pick = lambda q: times[min(len(times) - 1, int(q * len(times)))] * 1000
    return pick(0.5), pick(0.99), times[-1] * 1000, failed


def trickle(port, count, seconds, headers_only=0):
    """The slow clients (run as the child process): opens them, then sends
    one byte per connection per second; prints how many stayed open."""
    raise_file_limit(count + 100)
    sel = selectors.DefaultSelector()
    conns = []
    for i in range(count):
        s = socket.create_connection(("127.0.0.1", port), timeout=10)
        s.setblocking(False)
        if i % 2 == 0 or headers_only:
            pending = b"GET /1k.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + b"a" * 10000
            s.send(b"G")
            pending = pending[1:]
        else:
            s.send(b"POST /1k.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100000\r\n\r\n")
            pending = b"b" * 100000
        conns.append([s, pending])
    print("ready", flush=True)
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        tick = time.monotonic()
        for c in conns:
            if c[0] is None:
                continue
            try:
                c[0].send(c[1][:1])
                c[1] = c[1][1:]
            except OSError:
                c[0].close()
                c[0] = None
        time.sleep(max(0.0, 1.0 - (time.monotonic() - tick)))
    print("open %d" % sum(1 for c in conns if c[0] is not None), flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--svc", default=os.environ.get("VORLIN_BENCH_SVC",
                                                        os.path.join(ROOT, "build-bench/server/vorlin_svc")))
    parser.add_argument("--slow", type=int, default=1000)
    parser.add_argument("--requests", type=int, default=500)
    # The server's connections per client address (every client here is
    # 127.0.0.1, like an office behind one NAT address); 0: no limit.
    parser.add_argument("--limit", type=int, default=0)
    parser.add_argument("--headers-only", action="store_true", help="every slow client trickles its header")
    parser.add_argument("--trickle", nargs=4, type=int, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.trickle:
        return trickle(*args.trickle)
    if args.slow > 5000 or args.requests > 100000:
        sys.exit("slow_clients.py: counts are bounded (5000 slow clients, 100000 requests)")
    raise_file_limit(2 * args.slow + 200)

    port = free_port()
    with tempfile.TemporaryDirectory(prefix="vorlin-slow-") as home:
        os.makedirs(os.path.join(home, "www"))
        with open(os.path.join(home, "www", "1k.txt"), "wb") as f:
            f.write(FILE_BYTES)
        with open(os.path.join(home, "vorlin.ini"), "w") as f:
            f.write("[OPTIONS]\nPort=%d\nDOCROOT=www\nFILES=txt\nMaxConnPerIP=%d\n" % (port, args.limit))
        server = subprocess.Popen([args.svc, "--home", home], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        slow = None
        try:
            for _ in range(100):
                try:
                    fetch(port, timeout=1)
                    break
                except OSError:
                    time.sleep(0.1)
            alone = measure(port, args.requests)
            run_seconds = 15
            slow = subprocess.Popen([sys.executable, __file__, "--trickle", str(port), str(args.slow), str(run_seconds),
                                     str(int(args.headers_only))],
                                    stdout=subprocess.PIPE, text=True)
            if slow.stdout.readline().strip() != "ready":
                sys.exit("slow_clients.py: the slow clients did not start")
            time.sleep(1)
            loaded = measure(port, args.requests)
            still_open = slow.communicate(timeout=run_seconds + 30)[0].strip()
        finally:
            if slow and slow.poll() is None:
                slow.kill()
            server.send_signal(signal.SIGTERM)
            try:
                server.wait(timeout=10)
            except subprocess.TimeoutExpired:
                server.kill()
    print("normal client, %d requests, one per connection (ms), per-address limit %d:" % (args.requests, args.limit))
    print("  %-28s p50 %7.2f   p99 %7.2f   max %7.2f   failed %d" % (("alone",) + alone))
    print("  %-28s p50 %7.2f   p99 %7.2f   max %7.2f   failed %d" % (("with %d slow clients" % args.slow,) + loaded))
    print("slow clients still connected at the end: %s" % still_open.replace("open ", ""))


if __name__ == "__main__":
    main()
