// The notes upload under its final name until it is built: it says it was
// reached and ends the program, as the upload will.
#include <string>

#include "command_line.h"
#include "frame.h"
#include "maintenance.h"

void UploadNotesFromText() {
  kit_trace(std::string("placeholder: UploadNotesFromText ") + NotesRepFolder + " " + NotesTextFile);
  ExitApplication();
}
