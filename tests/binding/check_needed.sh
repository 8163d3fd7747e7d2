#!/bin/sh
# A machine with only a JRE runs libtarnwell: it may need nothing beyond the C library,
# the maths library, zlib and the unwinder libgcc_s (which the JVM itself loads; no
# Boost, no C++ library), and ISA-L and libzstd, whose copies the jar carries and loads
# first. It must not carry an unwinder of its own: a private copy aborts the process on
# an exception that crosses a system frame. Its SONAME carries the major version.
#   check_needed.sh LIBRARY MAJOR
set -eu
lib=$1
major=$2
needed=$(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')
extra=$(echo "$needed" | tr ' ' '\n' | grep -v -e '^$' -e '^libc\.so\.' -e '^libm\.so\.' -e '^libz\.so\.' \
        -e '^ld-linux' -e '^libgcc_s\.so\.' -e '^libisal\.so\.' -e '^libzstd\.so\.' || true)
if [ -n "$extra" ]; then
    echo "$lib needs more than libc, libm, zlib, ISA-L and libzstd: $extra" >&2
    exit 1
fi
own=$(nm "$lib" 2>/dev/null | awk '$2 ~ /^[TtWw]$/ && $3 ~ /^_Unwind_(RaiseException|Resume|Find_FDE)$/ {print $3}')
if [ -n "$own" ]; then
    echo "$lib carries its own unwinder ($(echo $own | tr '\n' ' ')): link libgcc_s shared" >&2
    exit 1
fi
soname=$(readelf -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
if [ "$soname" != "libtarnwell.so.$major" ]; then
    echo "$lib has SONAME '$soname', expected libtarnwell.so.$major" >&2
    exit 1
fi
echo "$lib needs only: $needed(SONAME $soname)"
