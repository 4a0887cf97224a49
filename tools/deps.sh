# Sourced by ./play, ./test, tools/bench and tools/balance: installs the Debian packages a preset needs, once.
# Usage: fm_ensure_packages pkg...   (checks with dpkg-query, installs only what is missing)

# The game (preset release): ./play.
FM_BUILD_PACKAGES=(
  cmake ninja-build g++ pkg-config
  libsdl2-dev libsdl2-mixer-dev libepoxy-dev libglm-dev libbullet-dev libimgui-dev
  fonts-dejavu-core libstb-dev libsqlite3-dev nlohmann-json3-dev libcli11-dev
)
# The tests (presets asan and debug) and the fuzz targets (preset fuzz): ./test.
FM_TEST_PACKAGES=(
  googletest libgtest-dev libgmock-dev
  clang libclang-rt-14-dev
  xvfb xauth libgl1-mesa-dri python3 python3-matplotlib
)
# The benchmarks (preset bench): tools/bench.
FM_BENCH_PACKAGES=(libbenchmark-dev)
# The balance simulator (its plot): tools/balance.
FM_BALANCE_PACKAGES=(python3 python3-matplotlib)

fm_missing_packages() {
  local missing=() p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  echo "${missing[@]}"
}

fm_ensure_packages() {
  local missing
  missing=$(fm_missing_packages "$@")
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Frontmarch needs these Debian packages. Install them with:" >&2
    echo "  sudo apt-get install -y $missing" >&2
    exit 2
  fi
  echo "Installing: $missing" >&2
  export DEBIAN_FRONTEND=noninteractive
  # shellcheck disable=SC2086
  if ! apt-get install -y --no-install-recommends $missing; then
    apt-get update && apt-get install -y --no-install-recommends $missing || exit 2
  fi
}

# Configure and build a preset; ninja rebuilds only what changed. Configuring every time
# applies the preset's options to a build dir made before they existed.
fm_build() {
  local preset=$1; shift
  cmake --preset "$preset" >/dev/null || exit 1
  cmake --build --preset "$preset" "$@" || exit 1
}

# The game as ./play runs it: the build list, then the release preset's frontmarch.
fm_build_game() {
  fm_ensure_packages "${FM_BUILD_PACKAGES[@]}"
  fm_build release --target frontmarch
}

fm_jobs() {
  local n
  n=$(nproc 2>/dev/null || echo 2)
  echo "$n"
}
