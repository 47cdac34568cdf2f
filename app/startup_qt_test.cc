// The program on the Qt back-end (offscreen platform): it starts on an
// installation, asks for the repertory, shows its task window with its
// title and ends through the task window's close box. The test plays the
// user from a second thread, through events queued to the interface thread.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMainWindow>
#include <QMetaObject>
#include <QPixmap>
#include <QString>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "app.h"
#include "frame.h"

namespace fs = std::filesystem;

namespace {

struct Seen {
  std::atomic<bool> dialog{false};
  std::atomic<bool> closed{false};
  std::string title;  // written on the interface thread, read after the run
};

// One look at the windows, on the interface thread: cancels the repertory
// choice when it is up, then closes the task window once it shows its title.
void Look(Seen& seen) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    if (qobject_cast<QMainWindow*>(top) == nullptr && top->windowTitle() == "Select a repertory") {
      seen.dialog = true;
      // A picture of the dialog in the build folder, for a person to look at.
      if (const char* build = std::getenv("KALVANE_BUILD_DIR"))
        top->grab().save(QString::fromStdString(std::string(build) + "/select_repertory_qt.png"));
      for (QAbstractButton* button : top->findChildren<QAbstractButton*>())
        if (button->text() == "Cancel") button->click();
      return;
    }
  }
  if (!seen.dialog) return;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (auto* task = qobject_cast<QMainWindow*>(top);
        task != nullptr && task->isVisible() && !task->windowTitle().isEmpty()) {
      seen.title = task->windowTitle().toStdString();
      seen.closed = true;
      task->close();  // the close box
      return;
    }
  }
}

TEST(StartupQt, TaskWindowWithItsTitleEndsThroughTheCloseBox) {
  const char* kit = std::getenv("KALVANE_KIT");
  if (kit != nullptr && std::string(kit) == "headless") GTEST_SKIP() << "headless run";
  setenv("QT_QPA_PLATFORM", "offscreen", 1);

  const fs::path root = fs::temp_directory_path() / ("kalvane_qt_" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "kalvane");
  fs::copy(fs::path(KALVANE_SAMPLE) / "system", root / "system", fs::copy_options::recursive);
  const fs::path before = fs::current_path();
  fs::current_path(root / "kalvane");

  Seen seen;
  std::atomic<bool> done{false};
  std::thread user([&] {
    while (!done && !seen.closed) {  // no deadline: a loaded machine only starts later
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [&] { Look(seen); }, Qt::QueuedConnection);
    }
  });
  char program[] = "kalvane";
  char* argv[] = {program, nullptr};
  const int status = ProgramMain(1, argv);
  done = true;
  user.join();
  fs::current_path(before);
  fs::remove_all(root);

  EXPECT_EQ(status, 0);
  EXPECT_TRUE(seen.dialog);
  EXPECT_TRUE(seen.closed);
  EXPECT_NE(seen.title.find("Kalvane 10.5 (Windows)"), std::string::npos) << seen.title;
}

}  // namespace
