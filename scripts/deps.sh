# Shared by scripts/test and scripts/run: install the Debian 12 packages the build needs.
# shellcheck shell=bash

marovane_packages=(
  # build
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev-tools
  qt6-webengine-dev qt6-webengine-dev-tools
  # Qt6HttpServer's CMake package needs Qt6WebSockets, which qt6-httpserver-dev does not depend on.
  qt6-httpserver-dev qt6-websockets-dev libqt6sql6-sqlite
  qt6-svg-dev libqt6svg6
  libgl-dev
  # tst_gui_instance reads the stacking of the test display's windows through xcb
  libxcb1-dev
  libsodium-dev
  libbenchmark-dev
  # fuzz targets (libFuzzer) and sanitizer builds
  clang libclang-rt-14-dev
  # the format check (scripts/check-format)
  clang-format
  # window tests: a virtual display, a tray host and a notification daemon on a private session bus
  xvfb xauth dbus-daemon dbus-bin dunst tint2
  fonts-noto-cjk
  # the package check itself
  dpkg apt
)

# Programs the scripts and tests start; scripts/check-packages proves that the list above brings each.
marovane_programs=(
  cmake ctest c++ make pkg-config
  clang clang-format
  xvfb-run Xvfb xauth dbus-run-session dunst tint2
  apt-get apt-cache dpkg-query
)

marovane_install_deps() {
  local missing=()
  local p
  for p in "${marovane_packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

marovane_configure() {
  local build_dir="$1"
  shift
  cmake -S "$MAROVANE_ROOT" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
}

marovane_build() {
  local build_dir="$1"
  shift
  marovane_configure "$build_dir" "$@"
  cmake --build "$build_dir" --parallel "$(nproc)"
}
