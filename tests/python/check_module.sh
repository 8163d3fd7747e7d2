#!/bin/sh
# The extension kavro._kavro exports only its init function (the static kavro and Boost
# code stays local), and needs no shared Boost or C++ library, no libpython and no unwinder
# of its own: only the C runtime, libgcc_s, zlib, ISA-L and zstd.
#   check_module.sh EXTENSION
set -eu
lib=$1
exported=$(nm -D --defined-only "$lib" | awk '{ print $NF }' | tr '\n' ' ')
if [ "$exported" != "PyInit__kavro " ]; then
    echo "$lib exports more than PyInit__kavro: $exported" >&2
    exit 1
fi
needed=$(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')
extra=$(echo "$needed" | tr ' ' '\n' | grep -v -e '^$' -e '^libc\.so\.' -e '^libm\.so\.' -e '^libz\.so\.' \
        -e '^ld-linux' -e '^libgcc_s\.so\.' -e '^libisal\.so\.' -e '^libzstd\.so\.' || true)
if [ -n "$extra" ]; then
    echo "$lib needs more than the C runtime, libgcc_s, zlib, ISA-L and zstd: $extra" >&2
    exit 1
fi
own=$(nm "$lib" 2>/dev/null | awk '$2 ~ /^[TtWw]$/ && $3 ~ /^_Unwind_(RaiseException|Resume|Find_FDE)$/ {print $3}')
if [ -n "$own" ]; then
    echo "$lib carries its own unwinder ($(echo $own | tr '\n' ' '))" >&2
    exit 1
fi
echo "$lib exports $exported and needs only: $needed"
