// The abbreviation of a remedy or an author by its number, looked up in
// the remedy or author catalogue.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zul.h"

// Copies the abbreviation to out (cut to outSize - 1). 0 found, 1 not found
// (out unchanged). Bit 15 of an author number, the mark of a personal
// addition, is ignored; author 32000 is "*lumo" without a lookup.
int GetRmdAbbrevFromNum(ZulHandle table, uint16_t number, char* out, size_t outSize);
int GetAutAbbrevFromNum(ZulHandle table, uint16_t number, char* out, size_t outSize);
inline constexpr uint16_t kLumoAuthor = 32000;
