// An installation for the backup tests: the cases installation with the
// folder "backup" holding our backup program as "setup.exe", a log folder
// beside the program, and the configured folders put back afterwards.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "backup.h"
#include "cases_test_util.h"
#include "config.h"
#include "run_options.h"

class BackupInstallation : public CasesInstallation {
 public:
  void SetUp() override {
    CasesInstallation::SetUp();
    namespace fs = std::filesystem;
    fs::create_directories(Program() / "backup");
    fs::copy_file(fs::path(KALVANE_SAMPLE) / "kalvane" / "backup" / "setup.exe", Program() / "backup" / "setup.exe");
    fs::create_directories(root_ / "log");
    std::ofstream(root_ / "log" / "VEL.dat") << "own log";
    std::ofstream(root_ / "log" / "VEL.idx") << "own index";
    std::snprintf(savedLogDir_, sizeof savedLogDir_, "%s", LogFileDir);
    std::snprintf(savedBase_, sizeof savedBase_, "%s", BackupBaseFolder);
    std::snprintf(savedFolder_, sizeof savedFolder_, "%s", OptBackupFolder);
    savedCurrentLog_ = CurrentLogFile;
    std::snprintf(LogFileDir, sizeof LogFileDir, "..\\log");
    std::snprintf(BackupBaseFolder, sizeof BackupBaseFolder, "%s", Stored(root_ / "BACKUP").c_str());
    ClearFlags();
  }
  void TearDown() override {
    ReleaseHold(false);
    std::snprintf(LogFileDir, sizeof LogFileDir, "%s", savedLogDir_);
    std::snprintf(BackupBaseFolder, sizeof BackupBaseFolder, "%s", savedBase_);
    std::snprintf(OptBackupFolder, sizeof OptBackupFolder, "%s", savedFolder_);
    std::snprintf(CurrentLogFile, sizeof CurrentLogFile, "%s", savedCurrentLog_.c_str());
    ClearFlags();
    CasesInstallation::TearDown();
  }

  static void ClearFlags() {
    for (int* flag : {&OptBackupRepertory, &OptBackupLog, &OptBackupKeynotes, &OptBackupCases, &OptBackupPatient,
                      &OptBackupPlotrix, &OptBackupSystem, &OptBackupBin, &OptBackupFreenotes}) {
      *flag = 0;
    }
  }
  // A path in the stored form the program builds paths in.
  static std::string Stored(const std::filesystem::path& path) {
    std::string text = path.string();
    for (char& c : text) c = c == '/' ? '\\' : c;
    return text;
  }
  std::filesystem::path List() const { return Program() / "backup" / "backup.txt"; }
  std::string ListStored() const { return Stored(List()); }

  // A fake backup program in the folder "backup".
  void WriteFake(const std::string& name, const std::string& script) const {
    const std::filesystem::path file = Program() / "backup" / name;
    std::ofstream(file) << "#!/bin/sh\n" << script;
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  }
  // The fake "hold.sh", which runs until the test lets it go through the
  // pipe "hold.fifo" in its working folder.
  void MakeHold() const {
    ASSERT_EQ(mkfifo((Program() / "hold.fifo").c_str(), 0600), 0);
    WriteFake("hold.sh", "read x < hold.fifo\n");
  }
  // Lets it go: waits for it to listen, or only when it listens already.
  void ReleaseHold(bool wait = true) const {
    const std::string fifo = (Program() / "hold.fifo").string();
    const int fd = open(fifo.c_str(), wait ? O_WRONLY : O_WRONLY | O_NONBLOCK);
    if (fd < 0) return;
    if (write(fd, "\n", 1) != 1) {
      // The reader went: nothing to let go.
    }
    close(fd);
  }
  std::string SettingsValue(const char* key) const {
    char value[256] = "";
    GetPrivateProfileStringA("System section", key, "", value, sizeof value, "kovra.ini");
    return value;
  }

 private:
  char savedLogDir_[sizeof LogFileDir] = "";
  char savedBase_[kRunPathRoom] = "";
  char savedFolder_[kRunPathRoom] = "";
  std::string savedCurrentLog_;
};
