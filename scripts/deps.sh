# Shared by scripts/test and scripts/run: install the Debian 12 packages the build needs.
# shellcheck shell=bash

# What building and running need (scripts/run installs these alone).
marovane_run_packages=(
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
  # service calls and start-up as coroutines (QCoro6 Core)
  qcoro-qt6-dev
  libbenchmark-dev
  # running without a display (xvfb-run), and Chinese text
  xvfb xauth
  fonts-noto-cjk
)

# What the tests and checks need on top (scripts/test installs these too). dunst registers itself as
# the desktop's notification daemon and tint2 is a panel: neither belongs on a machine that only runs
# the program.
marovane_test_packages=(
  # fuzz targets (libFuzzer) and sanitizer builds
  clang libclang-rt-14-dev
  # the format check (scripts/check-format)
  clang-format
  # window tests: a tray host and a notification daemon on a private session bus
  dbus-daemon dbus-bin dunst tint2
  # the screen-reader test: the desktop's accessibility bus and its Python client
  at-spi2-core python3-pyatspi
  # the package check itself
  dpkg apt
  # the Debian packages (scripts/package) and their check on a fresh system (scripts/check-install)
  debhelper dpkg-dev lintian desktop-file-utils appstream systemd debootstrap mount coreutils
)

marovane_packages=("${marovane_run_packages[@]}" "${marovane_test_packages[@]}")

# Programs the scripts and tests start; scripts/check-packages proves that the list above brings each.
marovane_programs=(
  cmake ctest c++ make pkg-config
  clang clang-format
  xvfb-run Xvfb xauth dbus-run-session dunst tint2
  /usr/bin/python3 /usr/libexec/at-spi-bus-launcher /usr/libexec/at-spi2-registryd
  apt-get apt-cache dpkg-query
  dpkg-buildpackage dpkg-parsechangelog dpkg-deb dh lintian desktop-file-validate appstreamcli
  systemd-analyze debootstrap chroot
  # mount and umount (package mount) are not named: dpkg knows them under /bin, which the check
  # does not match with /usr/bin.
)

# Installs the missing ones of the packages given (all of marovane_packages when none are), after
# naming them. sudo resets the environment, so the front end is passed through env.
marovane_install_deps() {
  local wanted=("$@")
  [ ${#wanted[@]} -eq 0 ] && wanted=("${marovane_packages[@]}")
  local missing=()
  local p
  for p in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages (with what they depend on): ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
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
