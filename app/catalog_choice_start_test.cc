// The program started without arguments on the sample installation: its
// repertory choice lists the sample repertories and opens the chosen one.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The line counts from 0 in the list of dialog 101, and the title is the complete output line
// expected once that repertory is open.
struct Choice {
  int line;
  const char* title;
} kChoices[] = {
    // The default order 1 to 9: the five repertories, the keynote database
    // never among them.
    {0, "title: Kalvane 10.5 (Windows) - Velmarine 9.2 English"},
    {1, "title: Kalvane 10.5 (Windows) - Corvale Clinical Companion 9.2"},
    {4, "title: Kalvane 10.5 (Windows) - Velmarine 2009 Clinical"},
};

TEST(CatalogChoiceStart, TheSampleRepertoriesAreListedAndOpened) {
  const fs::path root = fs::temp_directory_path() / ("kalvane_choice_" + std::to_string(getpid()));
  fs::remove_all(root);
  // The program only needs its kalvane folder as a place to start from, with system beside it so
  // that the relative paths to the catalogue resolve. No data tables are copied.
  fs::create_directories(root / "kalvane");
  fs::copy(fs::path(KALVANE_SAMPLE) / "system", root / "system", fs::copy_options::recursive);
  for (const Choice& c : kChoices) {
    // The script is rewritten for each choice. The temporary stream closes at the end of the
    // statement, so the program reads a complete file.
    std::ofstream(root / "script.txt") << "dialog 101: select 5 " << c.line << "; press 1\n";
    // The two variables select the headless toolkit and its script. Error output is merged into
    // the pipe so that it is searched and shown with the rest.
    const std::string command = "cd '" + (root / "kalvane").string() +
                                "' && KALVANE_KIT=headless KALVANE_KIT_SCRIPT='" + (root / "script.txt").string() +
                                "' '" + KALVANE_PROGRAM + "' 2>&1";
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buf[1024];
    // A read takes at most 1023 characters, so a longer output line would arrive as several
    // entries. The last line may lack its newline, hence the test before removing it.
    while (std::fgets(buf, sizeof buf, pipe) != nullptr) {
      std::string line(buf);
      if (!line.empty() && line.back() == '\n') line.pop_back();
      lines.push_back(line);
    }
    // The result is a wait status, not an exit code, so it has to be unpacked; a program killed by
    // a signal then counts as failed.
    const int status = pclose(pipe);
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << all;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "dialog 101: Select a repertory"), lines.end()) << all;
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.title), lines.end()) << all;
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("error:"); }),
              0)
        << all;
  }
  // A sixth line does not exist.
  std::ofstream(root / "script.txt") << "dialog 101: select 5 5; press 1\n";
  const std::string command = "cd '" + (root / "kalvane").string() + "' && KALVANE_KIT=headless KALVANE_KIT_SCRIPT='" +
                              (root / "script.txt").string() + "' '" + KALVANE_PROGRAM + "' >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  fs::remove_all(root);
}

}  // namespace
