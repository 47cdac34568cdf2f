#!/usr/bin/env bash
# Lays out a sample installation from a build folder:
#   DEST/kalvane   the program folder (program, kovra.ini, backup/, the
#                  stand-ins of the external programs); the program runs here
#   DEST/system    the catalogue, the message table, the remedy and author catalogues
#   DEST/data ...  the data folders the settings' defaults name ("..\data", ...)
# Usage: layout-sample.sh BUILD_DIR DEST
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?build folder}
dest=${2:?destination folder}
zultool="$build/platform/zul/zultool"
[ -x "$zultool" ] || { echo "layout-sample: no zultool in $build (build first)" >&2; exit 1; }

mkdir -p "$dest"/{kalvane/backup,system,data,images,log,cases,patient,backup,video}

# Tables are made afresh from their text sources, so a layout is always the
# bundled sample as it stands in the repository.
load() {  # KIND BASE SOURCE
  rm -f "$2".dat "$2".idx
  "$zultool" load "$1" "$2" < "$3"
}
load message "$dest/system/kovramsg" "$here/common/messages.txt"
load catalog "$dest/system/catalog" "$here/sample/system/catalog.txt"
load remed "$dest/system/remed" "$here/sample/system/remed.txt"
load author "$dest/system/author" "$here/sample/system/author.txt"

# The program, its settings and the stand-ins of the external programs.
[ -x "$build/frame/kalvane" ] && cp "$build/frame/kalvane" "$dest/kalvane/"
[ -f "$here/sample/kalvane/kovra.ini" ] && cp "$here/sample/kalvane/kovra.ini" "$dest/kalvane/"
if [ -d "$here/tools/standins" ]; then
  cp -r "$here/tools/standins/." "$dest/kalvane/"
fi
[ -d "$here/sample/images" ] && cp -r "$here/sample/images/." "$dest/images/"
exit 0
