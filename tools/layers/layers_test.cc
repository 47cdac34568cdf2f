// The include rule between the layers, on small trees made for each case
// and on the project's own tree.
#include "layers.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Makes a tree with one header in each of several layer folders, to which a test adds its source
// files. The check uses the project's real table, so a change to Layers can change what these
// cases expect.
class LayersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array rather than a pointer to the literal, because mkdtemp writes the final name into
    // it.
    char pattern[] = "/tmp/layers-XXXXXX";
    top_ = mkdtemp(pattern);
    for (const char* header : {"platform/win/win.h", "platform/zul/zul.h", "platform/kit/kit.h", "frame/frame.h",
                               "logengine/rlog.h", "maintenance/maintenance.h", "app/app.h"}) {
      Write(header, "#pragma once\n");
    }
  }
  void TearDown() override { fs::remove_all(top_); }
  void Write(const std::string& file, const std::string& text) {
    fs::create_directories((top_ / file).parent_path());
    std::ofstream(top_ / file) << text;
  }
  std::vector<layers::Violation> Check() { return layers::Check(top_, layers::Layers()); }
  fs::path top_;
};

// Each case puts a single include into one file and expects either no violation or exactly one,
// with its file, line and reached folder.
TEST_F(LayersTest, IncludesDownwardPassAndUpwardOrSidewaysFail) {
  struct Case {
    const char* file;
    const char* include;
    const char* reaches;  // nullptr: allowed
  };
  const Case cases[] = {
      {"frame/a.cc", "zul.h", nullptr},
      {"frame/a.cc", "frame.h", nullptr},
      {"logengine/a.cc", "frame.h", nullptr},
      {"app/a.cc", "maintenance.h", nullptr},
      {"maintenance/a.cc", "rlog.h", nullptr},
      {"frame/a.cc", "<vector>", nullptr},
      {"frame/a.cc", "generated.h", nullptr},  // not in the tree
      {"frame/a.cc", "rlog.h", "logengine"},
      {"frame/a.cc", "app.h", "app"},
      {"logengine/a.cc", "maintenance.h", "maintenance"},
      {"platform/zul/a.cc", "kit.h", "platform/kit"},  // beside, not below
      {"platform/win/a.cc", "frame.h", "frame"},
      {"frame/a_test.cc", "rlog.h", "logengine"},  // tests keep to their layer too
      {"frame/a.cc", "../logengine/rlog.h", "logengine"},  // a relative path compiles
      {"logengine/sub/a.cc", "../../app/app.h", "app"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " includes " + c.include);
    fs::remove_all(top_ / fs::path(c.file).parent_path() / "a.cc");
    fs::remove_all(top_ / fs::path(c.file).parent_path() / "a_test.cc");
    const std::string line = c.include[0] == '<' ? std::string("#include ") + c.include
                                                 : std::string("#include \"") + c.include + "\"";
    Write(c.file, "// a file\n" + line + "\n");
    const std::vector<layers::Violation> found = Check();
    if (c.reaches == nullptr) {
      // The message is evaluated only when the expectation fails, and then found is not empty, so
      // front() has an element.
      EXPECT_TRUE(found.empty()) << found.front().file;
    } else {
      // Has to stop the test on a mismatch, as the lines below read found[0].
      ASSERT_EQ(found.size(), 1u);
      EXPECT_EQ(found[0].file, c.file);
      EXPECT_EQ(found[0].line, 2);
      EXPECT_EQ(found[0].reaches, c.reaches);
    }
    // A file left here would add its own violation to the next case's count.
    fs::remove(top_ / c.file);
  }
}

// HeaderFolders returns as soon as it finds the header beside frame/a.cc, so the one in app is
// never looked at.
TEST_F(LayersTest, AHeaderOfTheOwnFolderWinsOverANamesakeAbove) {
  Write("frame/test_util.h", "#pragma once\n");
  Write("app/test_util.h", "#pragma once\n");
  Write("frame/a.cc", "#include \"test_util.h\"\n");
  EXPECT_TRUE(Check().empty());
}

TEST(Layers, TheProjectsTreeKeepsItsLayers) {
  const std::vector<layers::Violation> found = layers::Check(KALVANE_SOURCE_DIR, layers::Layers());
  // ADD_FAILURE does not end the test, so one run lists every violation in the tree.
  for (const layers::Violation& v : found) {
    ADD_FAILURE() << v.file << ":" << v.line << " includes \"" << v.header << "\" of " << v.reaches
                  << ", a layer it may not reach";
  }
}

}  // namespace
