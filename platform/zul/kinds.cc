// The record kinds the library knows by name (zultool finds them here).
// Every kind of the library has its line.
#include "own_records.h"
#include "table.h"

std::vector<const ZulRecordKind*> ZulBuiltinKinds() {
  return {
      &ZulCatalogKind(),
      &ZulMessageKind(),
      &ZulRlogKind(),
      &ZulNoteKind(),
      &ZulLinkKind(),
      &ZulViewKind(),
      &ZulAtKind(),
      &ZulExtractKind(),
      &ZulWordKind(),
      &ZulExSpKind(),
      &ZulRemedKind(),
      &ZulAuthorKind(),
      &ZulSymptomKind(),
      &ZulCas1Kind(),
      &ZulCas2Kind(),
      &ZulPatientKind(),
      &ZulConsultationKind(),
      &ZulDiagKind(),
      &ZulPremKind(),
      &ZulDefDiagKind(),
      &ZulKeynoteKind(),
  };
}
