// The note, link, view and At records of a repertory, and the resources
// a table keeps beside its records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "zul.h"

struct ZulRecordKind;

// Room of each note text: 8192 characters and the NUL, the larger of the
// runs' work buffers.
inline constexpr size_t kNoteTextSize = 8193;

// One note of a symptom, or of a remedy of a symptom. Packed: 28 bytes
// (number at 4, position at 8, remedy at 10, degree at 12, author at 14,
// type at 16, the two texts' lengths at 20 and 24 where the program kept
// its pointers), then the first-language and second-language texts.
struct NoteRecord {
  uint32_t Number;
  uint16_t Position;
  uint16_t Remedy;  // 0: the note belongs to the symptom
  uint8_t Degree;
  uint16_t Author;  // without bit 15; 0 none
  uint8_t Type;     // 3: the additions-marker note
  char Text1[kNoteTextSize];
  char Text2[kNoteTextSize];
};
static_assert(std::is_trivially_copyable_v<NoteRecord>);

// One multimedia link; packed at its 786 bytes.
struct LinkRecord {
  uint32_t Number;
  uint16_t Position;
  uint16_t Remedy;  // 0 none
  uint8_t Degree;
  uint16_t Author;  // 0 none
  uint8_t Type;     // 1 video, 2 sound, 3 image
  char Description[256];
  char FileName[513];  // the rest of the record
};
static_assert(std::is_trivially_copyable_v<LinkRecord>);

// One view; packed at its 2085 bytes. Bytes 5 to 35 of the packed record
// are not read by the program and are written as zeros.
struct ViewRecord {
  uint8_t Number;  // 1 to 16
  // Author n is in the view when bit 0x80 >> (n % 8) of byte n / 8 is set.
  uint8_t Authors[2049];
};
static_assert(std::is_trivially_copyable_v<ViewRecord>);
// Is author in the view?
bool ZulViewHasAuthor(const ViewRecord& view, unsigned author);
void ZulViewSetAuthor(ViewRecord& view, unsigned author, bool member);

// Room of an At node's new path: 2048 characters, enough for a path of
// twenty levels of a hundred characters with their separators.
inline constexpr size_t kAtPathSize = 2049;

// One node of an At table (an old edition's symptom and its place in the
// new edition). Packed: number at 4, position at 8, parent at 12 and 16,
// level text at 26 (101 bytes), then the new path up to its NUL.
struct AtRecord {
  uint32_t Number;
  uint16_t Position;
  uint32_t ParentNumber;  // 0 for a chapter
  uint16_t ParentPosition;
  char Text[101];             // the old edition's text of this level
  char NewPath[kAtPathSize];  // the new full path, "<deleted>" or empty
};
static_assert(std::is_trivially_copyable_v<AtRecord>);

const ZulRecordKind& ZulNoteKind();
const ZulRecordKind& ZulLinkKind();
const ZulRecordKind& ZulViewKind();
const ZulRecordKind& ZulAtKind();

ZulHandle ZulOpenNote(const char* base, int access, int indexed);
ZulHandle ZulCreateNote(const char* base, int access, int indexed);
int16_t ZulFindFullNote(ZulHandle table, NoteRecord* record, int key, int mode);
int16_t ZulSaveNote(ZulHandle table, const NoteRecord* record, int mode);
int16_t ZulDeleteNote(ZulHandle table);
void ZulClearNote(NoteRecord* record);
int ZulRebuildNote(const char* base, int access, int indexed);

ZulHandle ZulOpenLink(const char* base, int access, int indexed);
ZulHandle ZulCreateLink(const char* base, int access, int indexed);
int16_t ZulFindFullLink(ZulHandle table, LinkRecord* record, int key, int mode);
int16_t ZulSaveLink(ZulHandle table, const LinkRecord* record, int mode);
int16_t ZulDeleteLink(ZulHandle table);
void ZulClearLink(LinkRecord* record);
int ZulRebuildLink(const char* base, int access, int indexed);

ZulHandle ZulOpenView(const char* base, int access, int indexed);
ZulHandle ZulCreateView(const char* base, int access, int indexed);
int16_t ZulFindFullView(ZulHandle table, ViewRecord* record, int key, int mode);
int16_t ZulSaveView(ZulHandle table, const ViewRecord* record, int mode);
int16_t ZulDeleteView(ZulHandle table);
void ZulClearView(ViewRecord* record);
int ZulRebuildView(const char* base, int access, int indexed);

ZulHandle ZulOpenAt(const char* base, int access, int indexed);
ZulHandle ZulCreateAt(const char* base, int access, int indexed);
int16_t ZulFindFullAt(ZulHandle table, AtRecord* record, int key, int mode);
// Key 1: (parent, level text).
int16_t ZulFindFullAtByText(ZulHandle table, AtRecord* record, int mode);
int16_t ZulSaveAt(ZulHandle table, const AtRecord* record, int mode);
int16_t ZulDeleteAt(ZulHandle table);
void ZulClearAt(AtRecord* record);
int ZulRebuildAt(const char* base, int access, int indexed);

// A resource of a table, by id and sub-id.
struct ResourceRecord {
  uint32_t Id;
  uint32_t SubId;
  uint32_t Length;  // of Text
  char Text[256];
};
static_assert(std::is_trivially_copyable_v<ResourceRecord>);

// Fills out with the resource of key's id and sub-id (key and out may be
// the same record): 0 found, 9 none. The mode is accepted for the
// program's calls; resources are found by id and sub-id only.
int16_t DbGetResource(ZulHandle table, const ResourceRecord* key, ResourceRecord* out, int mode);
// Rewrites an existing resource: 9 when there is none.
int16_t DbUpdateResource(ZulHandle table, const ResourceRecord* resource);
// Adds a resource: 2 when the id and sub-id are taken.
int16_t DbAddResource(ZulHandle table, const ResourceRecord* resource);
