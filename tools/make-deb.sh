#!/usr/bin/env bash
# Builds a Debian package of the system install (prefix /usr, where packaged plug-ins belong) with
# dpkg-deb alone: the plug-ins in /usr/lib/vst3, /usr/lib/lv2 and /usr/lib/vst with the demo
# instrument in each library folder, and the tools in /usr/bin.
#   make-deb.sh [BUILD_DIR [OUTPUT_DIR]]
# writes vornel_VERSION_ARCH.deb into OUTPUT_DIR (default BUILD_DIR) and prints its path.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build_dir=$(cd "${1:-build}" && pwd)
output_dir=$(cd "${2:-$build_dir}" && pwd)

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
architecture=$(dpkg --print-architecture)
if [ -z "$version" ]; then
  echo "make-deb: $build_dir is not a configured build" >&2
  exit 1
fi

staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
root=$staging/root
PREFIX=/usr DESTDIR=$root "$here/install-system.sh" install "$build_dir" > /dev/null

# The package's dependencies are the packages that hold the libraries its programs link, at the
# versions their shlibs files ask for, and those the plug-in window opens by name at run time.
depends_on_library() {
  local library=$1 path package shlibs line
  path=$(ldconfig -p | awk -v lib="$library" '$1 == lib && /x86-64/ { print $NF; exit }')
  [ -n "$path" ] || { echo "make-deb: cannot find $library" >&2; return 1; }
  # With /lib merged into /usr/lib, a package may have registered the file under either name.
  local real candidate
  real=$(readlink -f "$path")
  package=
  for candidate in "$path" "${path#/usr}" "/usr${path#/usr}" "$real" "${real#/usr}" "/usr${real#/usr}"; do
    package=$(dpkg -S "$candidate" 2> /dev/null | head -n 1 | cut -d: -f1) && break
  done
  [ -n "$package" ] || { echo "make-deb: no package holds $path" >&2; return 1; }
  shlibs=$(ls /var/lib/dpkg/info/"$package".shlibs /var/lib/dpkg/info/"$package":*.shlibs 2> /dev/null | head -n 1)
  if [ -n "$shlibs" ]; then
    local name=${library%%.so*} soversion=${library#*.so.}
    line=$(awk -v n="$name" -v v="$soversion" '$1 == n && $2 == v { $1 = ""; $2 = ""; sub(/^ +/, ""); print; exit }' "$shlibs")
    if [ -n "$line" ]; then
      echo "$line"
      return
    fi
  fi
  echo "$package"
}

libraries=$(find "$root" -type f \( -name '*.so' -o -perm -u+x \) -exec readelf -d {} + 2> /dev/null |
  awk '/NEEDED/ { gsub(/[][]/, "", $NF); print $NF }' | sort -u)
libraries+=$'\nlibX11.so.6\nlibXext.so.6\nlibXcursor.so.1\nlibXinerama.so.1\nlibXrender.so.1\nlibXrandr.so.2'
depends=$(for library in $libraries; do depends_on_library "$library"; done | sort -u | paste -sd, | sed 's/,/, /g')

mkdir -p "$root/DEBIAN"
cat > "$root/DEBIAN/control" << CONTROL
Package: vornel
Version: $version
Architecture: $architecture
Maintainer: Vornel developers <vornel@vornel.invalid>
Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)
Depends: $depends
Section: sound
Priority: optional
Description: sample-player instrument plug-in (VST3, LV2, VST 2.4)
 Vornel plays instruments made of samples, its own and SFZ files, with their
 key and velocity maps, envelopes, loops and their own player face. The
 package holds the plug-ins, a demo instrument in each plug-in's instrument
 library, and the tools that make (vornel-pack), play (vornel-render) and
 brand (vornel-brand) instruments.
CONTROL
(cd "$root" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | sort -z | xargs -0 md5sum > DEBIAN/md5sums)
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod go-w {} +

output=$output_dir/vornel_${version}_$architecture.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$output" > /dev/null
echo "$output"
