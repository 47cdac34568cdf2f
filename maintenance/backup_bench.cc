// A backup of a generated repertory's folder through the whole protocol
// (the list written, the backup program started, the wait until it has
// deleted the list) beside copying the same files with CopyFileA. Read the
// ratio of the two rows: what the program's start, its list and the
// wait's polling cost on top of the copies.
//
//   backup_bench [--symptoms=N] [benchmark flags]
//
// Default: 200,000 symptoms (ten remedy entries a symptom). The tables are
// made once by repgen and zultool into ..\data\rep of a program folder
// that holds our backup program as backup\setup.exe; every pass copies
// into a fresh ..\bk\rep.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "backup.h"
#include "bench_support.h"
#include "config.h"
#include "kit.h"
#include "progress.h"
#include "win.h"

namespace {

namespace fs = std::filesystem;

struct Setup {
  unsigned long symptoms = 200000;
  fs::path root;  // removed at the end
  uintmax_t files = 0, bytes = 0;
};
Setup* g = nullptr;

using bench::Fail;
using bench::Shell;

constexpr const char* kSource = "..\\data\\rep";
constexpr const char* kTarget = "..\\bk\\rep";

void MakeInstallation() {
  const fs::path rep = g->root / "data" / "rep";
  fs::create_directories(rep);
  fs::create_directories(g->root / "kalvane" / "backup");
  fs::copy_file(BACKUPAPP_PATH, g->root / "kalvane" / "backup" / "setup.exe");
  Shell(std::string(REPGEN_PATH) + " synth --symptoms " + std::to_string(g->symptoms) + " --remedy-entries " +
        std::to_string(10 * g->symptoms) + " --log-records 1 " + rep.string());
  for (const auto& [kind, name] : {std::pair{"symptom", "symptom"},
                                   {"extract", "extract"},
                                   {"view", "view"},
                                   {"word", "word1"},
                                   {"word", "word2"}}) {
    const std::string base = (rep / name).string();
    Shell(std::string(ZULTOOL_PATH) + " load " + kind + " " + base + " <" + base + ".txt");
  }
  for (const auto& entry : fs::directory_iterator(rep)) {
    if (entry.path().extension() == ".txt") fs::remove(entry.path());
  }
  for (const auto& entry : fs::directory_iterator(rep)) {
    ++g->files;
    g->bytes += entry.file_size();
  }
  fs::current_path(g->root / "kalvane");
  std::snprintf(IniFilePath, sizeof IniFilePath, "kovra.ini");
}

// A fresh, empty target.
void ClearTarget() { fs::remove_all(g->root / "bk"); }

// The target holds every file of the source, whole.
void CheckTarget() {
  uintmax_t files = 0, bytes = 0;
  for (const auto& entry : fs::directory_iterator(g->root / "bk" / "rep")) {
    ++files;
    bytes += entry.file_size();
  }
  if (files != g->files || bytes != g->bytes) {
    Fail("the copy holds " + std::to_string(files) + " files of " + std::to_string(bytes) + " bytes");
  }
}

void Count(benchmark::State& state) {
  state.counters["files"] = static_cast<double>(g->files);
  state.counters["MB"] = static_cast<double>(g->bytes) / 1e6;
}

// The list, the start and the wait, in the progress window on the headless
// toolkit.
void BM_Protocol(benchmark::State& state) {
  const std::string line = std::string(kSource) + "\\*.*|" + kTarget + "\\*.*\r\n";
  for (auto _ : state) {
    state.PauseTiming();
    ClearTarget();
    kit::UseHeadless(kit::Script(), [](const std::string&) {});
    state.ResumeTiming();
    if (!WriteBackupCopyList({line})) Fail("the list cannot be written");
    if (RunBackupProgram() != BackupWaitEnd::Done) Fail("the backup program did not carry out the list");
    state.PauseTiming();
    CheckTarget();
    state.ResumeTiming();
  }
  Count(state);
}

// The same files copied here, one CopyFileA each.
void BM_CopyFileA(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    ClearTarget();
    state.ResumeTiming();
    CreateDirectoryA("..\\bk", nullptr);
    CreateDirectoryA(kTarget, nullptr);
    WIN32_FIND_DATAA found;
    const std::string pattern = std::string(kSource) + "\\*.*";
    WinFindHandle search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) Fail("no files to copy");
    do {
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      const std::string from = std::string(kSource) + "\\" + found.cFileName;
      const std::string to = std::string(kTarget) + "\\" + found.cFileName;
      if (!CopyFileA(from.c_str(), to.c_str(), 0)) Fail("cannot copy " + from);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    state.PauseTiming();
    CheckTarget();
    state.ResumeTiming();
  }
  Count(state);
}

BENCHMARK(BM_Protocol)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyFileA)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  Setup setup;
  g = &setup;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--symptoms=", 11) == 0) {
      setup.symptoms = std::strtoul(argv[i] + 11, nullptr, 10);
      continue;
    }
    argv[kept++] = argv[i];
  }
  argc = kept;
  setup.root = bench::TemporaryFolder("backup_bench");
  MakeInstallation();
  ProgressRegisterResources();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::current_path("/");
  fs::remove_all(setup.root);
  return 0;
}
