// Stand-ins for the log engine's features that are not built yet: the
// menus reach them under their final names, and each says it was reached.
#include <string>

#include "rlog.h"

namespace {

void Reached(const std::string& what) { kit_trace("placeholder: " + what); }

}  // namespace

void RunChosenRepertory(WINDOW /*dialog*/) { Reached("RunChosenRepertory"); }
