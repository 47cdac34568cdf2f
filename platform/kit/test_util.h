// Shared by the toolkit's tests: resources and a headless run whose output
// lines are kept.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit.h"

namespace kit_test {

// Dialog 500 "Outer" and 501 "Inner", window 600 "Worker" (shown by its
// handler), menu bar 1000.
inline void RegisterResources() {
  // Has a sorted list (3) and a multiple-selection list (6) side by side, so tests can compare how
  // the two behave. The edit field starts with a text of its own.
  xvt_res_register_dialog({500, W_DIALOG, "Outer", 20, 20, 200, 100, 0,
                           {{1, WC_BUTTON, "OK", 150, 10, 40, 12, CTL_FLAG_DEFAULT},
                            {2, WC_BUTTON, "Cancel", 150, 26, 40, 12, CTL_FLAG_CANCEL},
                            {3, WC_LISTBOX, nullptr, 8, 8, 100, 60, CTL_FLAG_SORTED},
                            {4, WC_EDIT, "start", 8, 72, 100, 12, 0},
                            {5, WC_CHECKBOX, "&Flag", 8, 86, 100, 10, 0},
                            {6, WC_LISTBOX, nullptr, 110, 8, 30, 60, CTL_FLAG_MULTIPLE}}});
  xvt_res_register_dialog({501, W_DIALOG, "Inner", 30, 30, 100, 40, 0,
                           {{1, WC_BUTTON, "OK", 50, 10, 40, 12, CTL_FLAG_DEFAULT}}});
  xvt_res_register_window({600, W_DOC, "Worker", 54, 54, 204, 44, WIN_FLAG_INVISIBLE,
                           {{1, WC_TEXT, "", 10, 2, 195, 9, 0},
                            {4, WC_BUTTON, "Cancel", 80, 30, 46, 12, 0}}});
  // The null entry between the two items has no tag or text, just its last field set.
  xvt_res_register_menubar(
      1000, {{1001, "&File", {{1009, "Open &repertory..."}, {0, nullptr, {}, true}, {1012, "E&xit\tAlt+F4"}}},
             {1004, "&Update", {{1031, "Update"}}}});
}

// Base for tests that run in this process: a test calls Use with its script, runs the program and
// then compares lines_.
class Headless : public ::testing::Test {
 protected:
  // Runs before every test. Registering again is harmless, as the tables are kept by id and the
  // same entries are replaced.
  void SetUp() override { RegisterResources(); }
  void Use(kit::Script script) {
    // A test may call Use more than once; each run then starts with no lines from the one before.
    lines_.clear();
    // The callback holds this, so it must not be called after the fixture is gone.
    kit::UseHeadless(std::move(script), [this](const std::string& line) { lines_.push_back(line); });
  }
  std::vector<std::string> lines_;
};

}  // namespace kit_test
