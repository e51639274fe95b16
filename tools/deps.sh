#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those missing. Sourced by ./run, ./test, ./bench.
set -euo pipefail

KARVELL_PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev python3
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libxml2-dev libxml2-utils libzip-dev zlib1g-dev libsqlite3-dev sqlite3
  unixodbc-dev unixodbc libsqliteodbc tdsodbc odbc-mdbtools
  libicu-dev libpcre2-dev libcurl4-openssl-dev openssl python3-spyne
  zip unzip p7zip-full fonts-liberation2 fonts-crosextra-carlito fonts-dejavu-core xvfb xauth
  imagemagick
  libfreetype-dev libgeos-dev fp-compiler
  zint zbar-tools
  inkscape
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

karvell_jobs() {
  local n
  n=$(nproc 2>/dev/null || echo 2)
  echo "$n"
}
