#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those missing. Sourced by ./run, ./test, ./bench.
set -euo pipefail

KARVELL_PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev lld python3
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev
  libxml2-dev libxml2-utils libzip-dev zlib1g-dev libsqlite3-dev sqlite3
  unixodbc-dev unixodbc libsqliteodbc tdsodbc odbc-mdbtools
  libicu-dev libpcre2-dev libcurl4-openssl-dev openssl python3-spyne
  zip unzip p7zip-full fonts-liberation2 fonts-crosextra-carlito fonts-dejavu-core xvfb xauth twm
  imagemagick inkscape
  libfreetype-dev libgeos-dev fp-compiler
  zint zbar-tools
)

karvell_missing_packages() {
  local p missing=()
  for p in "${KARVELL_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  echo "${missing[@]:-}"
}

karvell_install_deps() {
  local missing
  missing=$(karvell_missing_packages)
  if [ -n "$missing" ]; then
    echo "Installing: $missing"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
  fi
}

# ccache shared by every clone and build tree of this user: paths are taken relative to the
# source root and the build folder is not hashed, so a fresh clone hits what another clone
# compiled. The precompiled headers need the sloppiness; the size holds a developer's test,
# run and bench trees (a larger configured size is kept). CCACHE_DIR stays as the user has it:
# set, it would hide the user's own ccache.conf.
karvell_ccache_env() {
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
  export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
  local gib
  # max_size reads like "25.0G" or "500.0M"; an unknown form counts as too small.
  gib=$(ccache -k max_size 2>/dev/null |
    awk '/^[0-9.]+[KMGT]i?B?$/ { n = $0 + 0; u = substr($0, match($0, /[KMGT]/), 1);
      f = (u == "K") ? 1 / 1048576 : (u == "M") ? 1 / 1024 : (u == "T") ? 1024 : 1; print int(n * f); exit }')
  [ "${gib:-0}" -ge 16 ] || export CCACHE_MAXSIZE=16G
}

# One job per core, but no more than one per 3 GiB of free memory: a unity unit of test
# sources under the sanitizers takes up to that much. KARVELL_JOBS sets a lower number, for
# several trees built side by side on one machine.
karvell_jobs() {
  local n m
  n=$(nproc 2>/dev/null || echo 2)
  if [ -n "${KARVELL_JOBS:-}" ] && [ "${KARVELL_JOBS}" -ge 1 ] 2>/dev/null && [ "${KARVELL_JOBS}" -lt "$n" ]; then
    n=$KARVELL_JOBS
  fi
  m=$(awk '/^MemAvailable:/ { print int($2 / 3145728) }' /proc/meminfo 2>/dev/null || echo "$n")
  [ "${m:-0}" -ge 1 ] || m=1
  [ "$m" -lt "$n" ] && n=$m
  echo "$n"
}
