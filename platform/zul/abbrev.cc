#include "abbrev.h"

#include <cstdio>

// Each lookup reads into a record of its own, so a caller's record buffer
// of the catalogue is never overwritten.
int GetRmdAbbrevFromNum(ZulHandle table, uint16_t number, char* out, size_t outSize) {
  RemedyRecord remedy;
  ZulClearRemed(&remedy);
  remedy.RemedyNumber = number;
  if (ZulFindFullRemed(table, &remedy, 0, kZulEqual) != 0) return 1;
  if (out != nullptr && outSize > 0) std::snprintf(out, outSize, "%s", remedy.Abbrev);
  return 0;
}

int GetAutAbbrevFromNum(ZulHandle table, uint16_t number, char* out, size_t outSize) {
  number &= 0x7FFF;  // the mark of a personal addition
  if (number == kLumoAuthor) {
    if (out != nullptr && outSize > 0) std::snprintf(out, outSize, "%s", "*lumo");
    return 0;
  }
  AuthorRecord author;
  ZulClearAuthor(&author);
  author.AuthorNumber = number;
  if (ZulFindFullAuthor(table, &author, 0, kZulEqual) != 0) return 1;
  if (out != nullptr && outSize > 0) std::snprintf(out, outSize, "%s", author.Abbrev);
  return 0;
}
