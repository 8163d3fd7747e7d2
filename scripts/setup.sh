# Sourced by test.sh, run.sh and bench.sh: installs missing Debian packages, then
# configures and builds one build tree.
#   kavro_setup BUILD_DIR [cmake options...]

KAVRO_PACKAGES="build-essential cmake zlib1g-dev libisal-dev isal libzstd-dev libdeflate-dev libboost-dev libboost-regex-dev
 libboost-iostreams-dev libgtest-dev libbenchmark-dev openjdk-17-jdk-headless junit5
 pkg-config python3-dev python3-pybind11 pybind11-dev python3-numpy python3-pytest python3-dask
 python3-distributed python3-pymzml openms-common libxml2-utils"

kavro_install_packages() {
  local missing=()
  for p in $KAVRO_PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages. Install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}" >&2
  apt-get update -qq >&2 || true
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >&2
}

kavro_setup() {
  local dir=$1; shift
  kavro_install_packages
  cmake -S "$KAVRO_ROOT" -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$(nproc)"
}
