// What an LMDB file's own header says about it, read with plain reads
// before the file is mapped: a file shorter than the pages its header
// counts would fault (SIGBUS) at the first touch of a missing page.
#pragma once

#include <string>

enum class ZulFileShape {
  kWhole,    // the header is LMDB's and the file holds every page it counts
  kMissing,  // no such file
  kEmpty,    // a file of no bytes (LMDB makes its header there)
  kDamaged,  // not an LMDB header, another version, or shorter than stated
  kUnreadable,
};

ZulFileShape ZulLmdbFileShape(const std::string& path);
