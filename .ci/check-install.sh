#!/usr/bin/env bash
# Installs the build tree BUILD into a scratch prefix and builds programs of users
# against it: a C++ program through find_package(kavro) and again through pkg-config,
# and a Java program with the installed jar alone on its class path.
#   .ci/check-install.sh BUILD
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix="$tmp/prefix"
sample="$root/testdata/MzXMLFile_1_compressed.mzXML"

cmake --install "$build" --prefix "$prefix" >/dev/null
for f in lib/libkavro.a lib/libtarnwell.so lib/cmake/kavro/kavroConfig.cmake lib/pkgconfig/kavro.pc \
         include/kavro/msdata/model/MSData.hpp include/kavro/cv/CVID.hpp \
         share/java/kavro-vask.jar share/java/kavro-vask-javadoc.jar share/java/kavro-vask-sources.jar; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f" >&2; exit 1; }
done
# The jar is the automatic module orvant.kavro; the sources jar holds the API's sources.
module=$(jar --describe-module --file "$prefix/share/java/kavro-vask.jar")
grep -qx 'orvant\.kavro automatic' <<<"$module" \
  || { echo "kavro-vask.jar is not the automatic module orvant.kavro: $module" >&2; exit 1; }
sources=$(jar --list --file "$prefix/share/java/kavro-vask-sources.jar")
grep -qx 'orvant/kavro/MsFile\.java' <<<"$sources" \
  || { echo "kavro-vask-sources.jar lacks orvant/kavro/MsFile.java" >&2; exit 1; }
readelf -d "$prefix/lib/libtarnwell.so" | grep -q 'SONAME.*\[libtarnwell\.so\.2\]' \
  || { echo "libtarnwell has no SONAME libtarnwell.so.2" >&2; exit 1; }

# Every installed header compiles alone against the installed tree: none leans on a
# header that stayed behind.
(cd "$prefix/include/kavro" && find . -name '*.hpp' | sed 's|^\./||' | sort) |
  xargs -P "$(nproc)" -I{} sh -c 'printf "#include \"%s\"\n" "$1" |
    c++ -std=c++17 -fsyntax-only -x c++ -I"$2" - || { echo "installed header does not compile alone: $1" >&2; exit 255; }' \
    sh {} "$prefix/include/kavro"
[ ! -e "$prefix/include/kavro/msdata/index" ] || { echo "internal headers installed" >&2; exit 1; }

cmake -S "$root/.ci/consumer" -B "$tmp/consumer" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$tmp/consumer" >/dev/null
out=$("$tmp/consumer/count_spectra" "$sample")
echo "find_package consumer: $out"
[[ $out == "4 spectra, first TIC "*", 4 scans (kavro "* ]]

PKG_CONFIG_PATH="$prefix/lib/pkgconfig" \
  c++ -o "$tmp/count_spectra_pc" "$root/.ci/consumer/count_spectra.cpp" \
      $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs kavro)
out=$("$tmp/count_spectra_pc" "$sample")
echo "pkg-config consumer: $out"
[[ $out == "4 spectra, first TIC "*", 4 scans (kavro "* ]]

out=$(env -u LD_LIBRARY_PATH java -cp "$prefix/share/java/kavro-vask.jar" \
        "$root/tests/binding/JarAlone.java" "$sample" 4)
echo "Java consumer: $out"

# The Python package, where the module was built, imports from the prefix alone.
python=$(sed -n 's/^KAVRO_PYTHON_EXECUTABLE:INTERNAL=//p' "$build/CMakeCache.txt")
if [ -n "$python" ]; then
  site=$(echo "$prefix"/lib/python3*/dist-packages)
  out=$(cd "$tmp" && PYTHONPATH="$site" "$python" -c \
    'import sys, kavro; f = kavro.open(sys.argv[1]); print(len(f), "spectra from", kavro.__file__)' "$sample")
  echo "Python consumer: $out"
  [[ $out == "4 spectra from $site/kavro/__init__.py" ]]
fi
echo "installed tree OK"
