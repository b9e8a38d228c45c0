#!/usr/bin/env bash
# Installs the Debian packages the project needs.
#   bash scripts/install-deps.sh run    building and running the server
#   bash scripts/install-deps.sh test   the above, and the tests, benchmarks and fuzzing
#                                       (also without an argument)
# Idempotent: packages already present are left alone. Works as root or through sudo.
set -euo pipefail

# What configuring with tests and benchmarks off, building and running need
# (GraphicsMagick decodes and scales pictures; Qt 6 draws the desktop windows,
# with Qt's own Czech texts for its standard buttons and dialogs).
RUN_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libboost1.81-dev libssl-dev
  libsystemd-dev media-types
  libsqlite3-dev libpq-dev zlib1g-dev libpugixml-dev
  libcurl4-openssl-dev nlohmann-json3-dev
  libgraphicsmagick++1-dev fonts-liberation
  qt6-base-dev qt6-translations-l10n
)
# The test suite (GoogleTest, a PostgreSQL server the fixtures start, headless
# Chromium, node for the client scripts, openssl for test certificates, Xvfb
# with a small system tray, a pointer driver and GraphicsMagick for the
# screenshot scripts), the
# benchmarks (Google Benchmark, wrk, nginx, hyperfine, curl) and the fuzz
# targets (clang), and python3-aiosmtpd for the SMTP sink the mail tests send to.
TEST_PACKAGES=(
  git openssl
  libgtest-dev libgmock-dev googletest
  postgresql postgresql-contrib
  nodejs chromium chromium-driver
  libbenchmark-dev curl wrk nginx-light hyperfine
  clang
  python3-aiosmtpd
  xvfb xauth trayer xdotool graphicsmagick
)

case "${1:-}" in
  run) PACKAGES=("${RUN_PACKAGES[@]}") ;;
  test | "") PACKAGES=("${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
