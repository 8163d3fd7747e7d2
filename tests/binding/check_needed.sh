#!/bin/sh
# A machine with only a JRE runs libtarnwell: it may need nothing beyond the C library,
# the maths library and zlib (no Boost, no C++ runtime), and ISA-L, whose copy the jar
# carries and loads first. Its SONAME carries the major version.
#   check_needed.sh LIBRARY MAJOR
set -eu
lib=$1
major=$2
needed=$(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')
extra=$(echo "$needed" | tr ' ' '\n' | grep -v -e '^$' -e '^libc\.so\.' -e '^libm\.so\.' -e '^libz\.so\.' \
        -e '^ld-linux' -e '^libgcc_s\.so\.' -e '^libisal\.so\.' || true)
if [ -n "$extra" ]; then
    echo "$lib needs more than libc, libm, zlib and ISA-L: $extra" >&2
    exit 1
fi
soname=$(readelf -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
if [ "$soname" != "libtarnwell.so.$major" ]; then
    echo "$lib has SONAME '$soname', expected libtarnwell.so.$major" >&2
    exit 1
fi
echo "$lib needs only: $needed(SONAME $soname)"
