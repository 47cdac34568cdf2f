// The tables of our own layout: the patient file's four tables, the seven
// diagnosis definitions and the personal keynotes. The program only
// rebuilds their indexes; they share one record so that zultool can
// dump, load, check and rebuild each of them under its own kind name.
//
//   kind           files                       rebuild call
//   patient        base + ".da1", ".id3"       ZulRebuildPatient
//   consultation   base + ".da4", ".id4"       ZulRebuildConsultation
//   diag           base + ".da5", ".id5"       ZulRebuildDiag
//   prem           base + ".da6", ".id6"       ZulRebuildPrem
//   defdiag        base + ".dat", ".idx"       ZulRebuildDefDiag
//   keynote        base + ".dat", ".idx"       ZulRebuildKeynote
//
// The four patient tables share one base (the value of
// PatientCatalogName); each diagnosis definition is a base of its own
// (DiagnoseCatalogName followed by 1 to 7).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "zul.h"

struct ZulRecordKind;

inline constexpr size_t kOwnTextSize = 256;  // 255 characters and the NUL

// Packed: Id u32, Owner u32, then the text as a u16 length and its bytes.
// Key 0: Id, unique. Key 1: (Owner, Text byte for byte), with duplicates.
struct OwnRecord {
  uint32_t Id;
  uint32_t Owner;  // the record this one belongs to (a patient, a remedy), 0 none
  char Text[kOwnTextSize];
};
static_assert(std::is_trivially_copyable_v<OwnRecord>);

const ZulRecordKind& ZulPatientKind();
const ZulRecordKind& ZulConsultationKind();
const ZulRecordKind& ZulDiagKind();
const ZulRecordKind& ZulPremKind();
const ZulRecordKind& ZulDefDiagKind();
const ZulRecordKind& ZulKeynoteKind();

// Open and create, one pair a kind (as ZulOpenTable and ZulCreateTable).
ZulHandle ZulOpenPatient(const char* base, int access, int indexed);
ZulHandle ZulCreatePatient(const char* base, int access, int indexed);
ZulHandle ZulOpenConsultation(const char* base, int access, int indexed);
ZulHandle ZulCreateConsultation(const char* base, int access, int indexed);
ZulHandle ZulOpenDiag(const char* base, int access, int indexed);
ZulHandle ZulCreateDiag(const char* base, int access, int indexed);
ZulHandle ZulOpenPrem(const char* base, int access, int indexed);
ZulHandle ZulCreatePrem(const char* base, int access, int indexed);
ZulHandle ZulOpenDefDiag(const char* base, int access, int indexed);
ZulHandle ZulCreateDefDiag(const char* base, int access, int indexed);
ZulHandle ZulOpenKeynote(const char* base, int access, int indexed);
ZulHandle ZulCreateKeynote(const char* base, int access, int indexed);

// Find, save and delete on a handle of any of the six kinds.
int16_t ZulFindFullOwn(ZulHandle table, OwnRecord* record, int key, int mode);
int16_t ZulSaveOwn(ZulHandle table, const OwnRecord* record, int mode);
int16_t ZulDeleteOwn(ZulHandle table);
void ZulClearOwn(OwnRecord* record);

// Rebuild the index file from the data file, replacing one that is
// there: 0 done, or a code (also in KovraError; 12 when the data file is
// missing). access and indexed are accepted for the family's calls.
int ZulRebuildPatient(const char* base, int access, int indexed);
int ZulRebuildConsultation(const char* base, int access, int indexed);
int ZulRebuildDiag(const char* base, int access, int indexed);
int ZulRebuildPrem(const char* base, int access, int indexed);
int ZulRebuildDefDiag(const char* base, int access, int indexed);
int ZulRebuildKeynote(const char* base, int access, int indexed);

// The codec and text form shared by the six kinds.
void ZulPackOwn(const OwnRecord& record, std::string& out);
bool ZulUnpackOwn(std::span<const uint8_t> bytes, OwnRecord& record);
void ZulOwnToLine(const OwnRecord& record, std::string& line);
bool ZulOwnFromLine(std::string_view line, OwnRecord& record, std::string& error);
