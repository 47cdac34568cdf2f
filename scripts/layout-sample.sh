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

# The log folder holds what a run of the sample wrote: it starts empty too.
rm -rf "$dest/log"
mkdir -p "$dest"/{kalvane/backup,system,data,images,log,cases,patient,backup,video}

# Tables are made afresh from their text sources, so a layout is always the
# bundled sample as it stands in the repository.
load() {  # KIND BASE SOURCE
  rm -f "$2".dat "$2".idx
  "$zultool" load "$1" "$2" < "$3"
}
load message "$dest/system/kovramsg" "$here/common/messages.txt"
load catalog "$dest/system/catalog" "$here/sample/system/catalog.txt"
load remedy "$dest/system/remed" "$here/sample/system/remed.txt"
load author "$dest/system/author" "$here/sample/system/author.txt"

# The sample repertories, at the paths of the catalogue (..\data\vel92\symptom
# is $dest/data/vel92/symptom.dat). Their text is made by tools/repgen from
# each folder's outline.txt and kept in the repository, so the layout needs
# only zultool.
for rep in vel92 cvel92; do
  src="$here/sample/data/$rep"
  [ -f "$src/symptom.txt" ] || continue
  mkdir -p "$dest/data/$rep"
  for table in symptom:symptom note:note link:link view:view extract:extract word:word1 word:word2 exsp:extrspt; do
    kind=${table%%:*} name=${table#*:}
    if [ -f "$src/$name.txt" ]; then load "$kind" "$dest/data/$rep/$name" "$src/$name.txt"; fi
  done
done
# CVEL92 is the 'C' side of the pair: resource 65537/2 of its symptom table
# reads "3", so its own relation records carry direction 1. SVEL92 has none.
if [ -f "$dest/data/cvel92/symptom.dat" ]; then
  "$zultool" resource symptom "$dest/data/cvel92/symptom" 65537 2 3
fi

# The upgrade road from the old edition VEL90 (sample/data/at/README.txt):
# the step index, the remedy and author association lists and the At
# tables, at ..\data\at\.
if [ -f "$here/sample/data/at/index.txt" ]; then
  mkdir -p "$dest/data/at"
  cp "$here/sample/data/at/"{index,remed,author}.txt "$dest/data/at/"
  for table in at9092e at9092d at8890e at8890d; do load at "$dest/data/at/$table" "$here/sample/data/at/$table.txt"; done
fi

# The cases files: the configured one (CasesCatalogName ..\cases\repert)
# and a second one to merge into it, each from its headers (NAME1.txt) and
# its entries (NAME2.txt).
for cases in repert second; do
  src="$here/sample/cases/$cases"
  [ -f "${src}1.txt" ] && [ -f "${src}2.txt" ] || continue
  rm -f "$dest/cases/$cases".da1 "$dest/cases/$cases".id1 "$dest/cases/$cases".da2 "$dest/cases/$cases".id2
  "$zultool" load cas1 "$dest/cases/$cases" < "${src}1.txt"
  "$zultool" load cas2 "$dest/cases/$cases" < "${src}2.txt"
done

# The patient file (PatientCatalogName ..\patient\patient): four tables of
# one base, each with files of its own; the diagnosis definitions
# (DiagnoseCatalogName ..\system\diag, 1 to 7) and the personal keynotes.
for table in patient:da1:id3 consultation:da4:id4 diag:da5:id5 prem:da6:id6; do
  IFS=: read -r kind data index <<<"$table"
  src="$here/sample/patient/$kind.txt"
  [ -f "$src" ] || continue
  rm -f "$dest/patient/patient.$data" "$dest/patient/patient.$index"
  "$zultool" load "$kind" "$dest/patient/patient" < "$src"
done
for n in 1 2 3 4 5 6 7; do
  if [ -f "$here/sample/system/diag$n.txt" ]; then load defdiag "$dest/system/diag$n" "$here/sample/system/diag$n.txt"; fi
done
if [ -f "$here/sample/data/keynotes/personal.txt" ]; then
  mkdir -p "$dest/data/keynotes"
  load keynote "$dest/data/keynotes/personal" "$here/sample/data/keynotes/personal.txt"
fi

# The user's own log of the sample repertory, for the main road.
if [ -f "$here/sample/log/SVEL92.txt" ]; then load rlog "$dest/log/SVEL92" "$here/sample/log/SVEL92.txt"; fi
# A log of all 18 operations over several days and users, for the List menu.
if [ -f "$here/sample/log/DEMO.txt" ]; then load rlog "$dest/log/DEMO" "$here/sample/log/DEMO.txt"; fi
# The same log as a text listing, for "Update from a text file", and a copy
# whose own name ends in ".edt", which the text log would overwrite.
if [ -f "$here/sample/log/DEMOTEXT.lst" ]; then
  cp "$here/sample/log/DEMOTEXT.lst" "$dest/log/DEMOTEXT.lst"
  cp "$here/sample/log/DEMOTEXT.lst" "$dest/log/DEMOCOPY.edt"
fi
# New symptoms and a remedy on a missing path, for "Update repertory from
# another log file" with the missing symptoms created.
if [ -f "$here/sample/log/NEWSPT.txt" ]; then load rlog "$dest/log/NEWSPT" "$here/sample/log/NEWSPT.txt"; fi
# Links, marks, cross-references, texts and relations for a run on either
# repertory of the pair.
if [ -f "$here/sample/log/PAIR92.txt" ]; then load rlog "$dest/log/PAIR92" "$here/sample/log/PAIR92.txt"; fi
# The files of user-defined remedies and authors that "/RUN" imports.
for f in udef_rem.txt udef_aut.txt; do
  if [ -f "$here/sample/log/$f" ]; then cp "$here/sample/log/$f" "$dest/log/$f"; fi
done
# A log from elsewhere that "/RUN" applies to SVEL92 and then moves into
# "done"; every layout puts it back.
if [ -f "$here/sample/log/sample.txt" ]; then load rlog "$dest/log/sample" "$here/sample/log/sample.txt"; fi
# Copies, moves and deletions of subtrees for a run on SVEL92.
if [ -f "$here/sample/log/TREE92.txt" ]; then load rlog "$dest/log/TREE92" "$here/sample/log/TREE92.txt"; fi

# Additions made on VEL90, for the transfer to SVEL92 (Update, dialog 110).
if [ -f "$here/sample/log/VEL90.txt" ]; then load rlog "$dest/log/VEL90" "$here/sample/log/VEL90.txt"; fi

# The program, its settings and the stand-ins of the external programs.
[ -x "$build/app/kalvane" ] && cp "$build/app/kalvane" "$dest/kalvane/"
[ -f "$here/sample/kalvane/kovra.ini" ] && cp "$here/sample/kalvane/kovra.ini" "$dest/kalvane/"
# The notes for "/NOTES ..\data\vel92 notes.txt" (SVEL92).
[ -f "$here/sample/kalvane/notes.txt" ] && cp "$here/sample/kalvane/notes.txt" "$dest/kalvane/"
if [ -d "$here/tools/standins" ]; then
  cp -r "$here/tools/standins/." "$dest/kalvane/"
fi
# The cases repair's batch program is a program of ours.
[ -x "$build/tools/caserep8/caserep8" ] && cp "$build/tools/caserep8/caserep8" "$dest/kalvane/caserep8.bat"
# So is the backup program that carries out the copy list.
[ -x "$build/tools/backupapp/backupapp" ] && cp "$build/tools/backupapp/backupapp" "$dest/kalvane/backup/setup.exe"
[ -d "$here/sample/images" ] && cp -r "$here/sample/images/." "$dest/images/"
exit 0
