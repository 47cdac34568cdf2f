// The records of the data library's tables as the program holds them in
// memory. The library packs them field by field into its files; these
// structures are never copied to disk as they stand.
#pragma once

#include <cstdint>

// The descriptor of a repertory (catalogue kind 1).
struct RepertoryDescriptor {
  char Name[65];
  uint8_t RefStyleCode;  // 5 selects the second cross-reference style
  char Reserved[14];
  char SymptomPath[101];
  char ChapterPath[101];
  char ExtractPath[101];
  char Word1Path[101];
  char Word2Path[101];
  char ViewPath[101];
  char Folder[101];  // ends in a backslash
};

// The descriptor of a keynote database (catalogue kind 2).
struct KeynoteDescriptor {
  char Name[72];
  char Path[101];
};

// One entry of the catalogue of repertories. The descriptor of its kind is
// kept in the record itself, so it outlives the table's close.
struct CatalogRecord {
  uint16_t Reserved0;
  uint16_t CatalogNumber;
  uint8_t CatalogKind;  // 1 repertory, 2 keynote database
  char CatalogAbbrev[11];
  char Reserved24[8];
  RepertoryDescriptor Repertory;  // kind 1
  KeynoteDescriptor Keynote;      // kind 2
};

// One text of the message table.
struct MessageRecord {
  uint32_t Id;
  uint8_t Language;
  char Text[101];
};
