#!/bin/sh
# Builds Intel ISA-L (CRC-32 and erasure codes) for 64-bit Windows from
# Debian's own source package, into PREFIX/include/isa-l and PREFIX/lib.
# A fresh Debian image lists no source archives, so the entries are derived
# from this machine's own package sources, into an apt configuration of ours
# under PREFIX: the system's apt setup is neither read for writing nor changed.
set -eu
prefix=$(realpath -m "$1")
[ -f "$prefix/lib/libisal.a" ] && exit 0

work="$prefix/work"
rm -rf "$work"
mkdir -p "$work/apt/sources.list.d" "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/src"

# Every binary archive the machine uses, as a source archive.
for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$list" ] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$list"
done > "$work/apt/sources.list"
for sources in /etc/apt/sources.list.d/*.sources; do
    [ -f "$sources" ] || continue
    sed 's/^Types:.*$/Types: deb-src/' "$sources" > "$work/apt/sources.list.d/$(basename "$sources")"
done

apt_private() {
    apt-get -q \
        -o Dir::Etc::SourceList="$work/apt/sources.list" \
        -o Dir::Etc::SourceParts="$work/apt/sources.list.d" \
        -o Dir::State::Lists="$work/apt/lists" \
        -o Dir::Cache="$work/apt/cache" \
        -o APT::Sandbox::User="$(id -un)" \
        "$@"
}
# A source archive that cannot be reached is left out; only libisal must come.
apt_private update >"$work/apt-update.log" 2>&1 || true
(cd "$work/src" && apt_private source --download-only libisal) >"$work/apt-source.log" 2>&1 || {
    cat "$work/apt-update.log" "$work/apt-source.log" >&2
    echo "isal-for-windows: Debian's libisal source package could not be fetched" >&2
    exit 1
}
dsc=$(ls "$work"/src/libisal_*.dsc | head -n 1)
dpkg-source --no-check -x "$dsc" "$work/src/isal" >"$work/dpkg-source.log" 2>&1

make -C "$work/src/isal" -f Makefile.unx arch=mingw AS=nasm units="erasure_code crc" lib \
    -j "$(nproc)" >"$work/make.log" 2>&1 || { tail -n 30 "$work/make.log" >&2; exit 1; }

mkdir -p "$prefix/include/isa-l" "$prefix/lib"
cp "$work"/src/isal/include/*.h "$prefix/include/isa-l/"
cp "$work/src/isal/bin/isa-l.a" "$prefix/lib/libisal.a.new"
mv "$prefix/lib/libisal.a.new" "$prefix/lib/libisal.a"
echo "isal-for-windows: $(basename "$dsc" .dsc) built into $prefix"
