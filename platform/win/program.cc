// Program starts: command lines split the Windows way and started without
// a shell, so no text in a file name can run a command.
//
// A started program is not waited for. It is started through an
// intermediate child that ends at once, so it is never our child and
// leaves no zombie, and no SIGCHLD handler is needed. When the caller wants
// the program handed back, the intermediate child first starts a watcher
// in a session of its own: the watcher is the program's parent, reaps it
// and sends its exit status up a pipe whose read end the caller holds. The
// pipe turns readable when the program ends, and its status is what
// GetExitCodeProcess answers; a watcher that was killed closes the pipe
// without a status.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "internal.h"
#include "win.h"

using namespace win_detail;

namespace {

constexpr uint32_t kStarted = 33;  // above 31 for WinExec, above 32 for the shell
constexpr uint32_t kFileNotFound = 2;
constexpr uint32_t kPathNotFound = 3;
constexpr uint32_t kAccessDenied = 5;
constexpr uint32_t kBadFormat = 11;
constexpr uint32_t kNoAssociation = 31;
// The status of a program whose watcher ended without telling it.
constexpr uint32_t kUnknownStatus = 1;

std::mutex observerLock;
std::function<void(const std::string&)> observer;

void Observe(const std::string& commandLine) {
  std::function<void(const std::string&)> copy;
  {
    std::lock_guard lock(observerLock);
    copy = observer;
  }
  if (copy) copy(commandLine);
}

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool HasSeparator(std::string_view name) {
  return name.find_first_of("\\/") != std::string_view::npos ||
         (name.size() >= 2 && name[1] == ':');
}

std::vector<std::string> PathFolders() {
  std::vector<std::string> folders;
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (!rest.empty()) {
    const size_t cut = rest.find(':');
    folders.emplace_back(rest.substr(0, cut));
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return folders;
}

std::optional<std::string> FindIn(const std::vector<std::string>& folders, std::string_view name) {
  for (const std::string& folder : folders) {
    if (auto entry = FindEntryNoCase(folder, name)) {
      const std::string path = JoinNative(folder, *entry);
      if (IsExecutableFile(path)) return AbsoluteNative(path);
    }
  }
  return std::nullopt;
}

// The program named first on a command line: a path as given, or a bare
// name looked for in the program's folder, the current folder, then PATH,
// in any case.
std::optional<std::string> FindProgram(std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (HasSeparator(name)) {
    const std::string path = WinNativePath(name);
    if (IsExecutableFile(path)) return AbsoluteNative(path);
    return std::nullopt;
  }
  std::vector<std::string> folders{WinProgramFolder(), ""};
  for (std::string& folder : PathFolders()) folders.push_back(std::move(folder));
  return FindIn(folders, name);
}

uint32_t CodeOf(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return kFileNotFound;
    case EACCES:
    case EPERM:
      return kAccessDenied;
    default:
      return kBadFormat;
  }
}

void ReportAndExit(int fd, int error) {
  [[maybe_unused]] const ssize_t n = write(fd, &error, sizeof error);
  _exit(127);
}

// The watcher's end: waits for the program and sends its status on fd,
// then ends. Async-signal-safe.
[[noreturn]] void WatchAndExit(pid_t program, int fd) {
  int status;
  pid_t rc;
  while ((rc = waitpid(program, &status, 0)) < 0 && errno == EINTR) {
  }
  uint32_t code = kUnknownStatus;
  if (rc == program && WIFEXITED(status)) code = static_cast<uint32_t>(WEXITSTATUS(status));
  if (rc == program && WIFSIGNALED(status)) code = 128u + static_cast<uint32_t>(WTERMSIG(status));
  [[maybe_unused]] const ssize_t n = write(fd, &code, sizeof code);
  _exit(0);
}

// Starts program with args (args[0] as its name) in folder ("" for ours).
// Answers 0 once the program runs, or the errno of the failed start. With
// statusFd, *statusFd is the read end of the watcher's pipe on success
// (else -1).
int Start(const std::string& program, const std::vector<std::string>& args,
          const std::string& folder, int* statusFd = nullptr) {
  // Everything the children use is made before the fork: between fork and
  // exec only async-signal-safe calls are allowed.
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  if (statusFd) *statusFd = -1;
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return errno;
  int status[2] = {-1, -1};
  if (statusFd && pipe2(status, O_CLOEXEC) != 0) {
    const int error = errno;
    close(report[0]);
    close(report[1]);
    return error;
  }
  const auto closeStatus = [&] {
    if (status[0] >= 0) close(status[0]);
    if (status[1] >= 0) close(status[1]);
  };

  const pid_t middle = fork();
  if (middle < 0) {
    const int error = errno;
    close(report[0]);
    close(report[1]);
    closeStatus();
    return error;
  }
  if (middle == 0) {
    if (statusFd) {
      const pid_t watcher = fork();
      if (watcher < 0) ReportAndExit(report[1], errno);
      if (watcher > 0) _exit(0);
      // No terminal's signal reaches the watcher and no handler of ours runs
      // in it; SIGCHLD must not be ignored, or its child could not be reaped.
      setsid();
      sigset_t all;
      sigfillset(&all);
      sigprocmask(SIG_SETMASK, &all, nullptr);
      struct sigaction byDefault {};
      byDefault.sa_handler = SIG_DFL;
      sigaction(SIGCHLD, &byDefault, nullptr);
    }
    const pid_t program_pid = fork();
    if (program_pid < 0) ReportAndExit(report[1], errno);
    if (program_pid > 0) {
      if (!statusFd) _exit(0);
      // The watcher keeps only its end of the pipe: the report must reach
      // its end when the program starts, and our files must not stay open.
      if (status[1] == 3 || dup3(status[1], 3, O_CLOEXEC) == 3) {
        close_range(0, 2, 0);
        close_range(4, ~0u, 0);
        WatchAndExit(program_pid, 3);
      }
      close(report[1]);
      WatchAndExit(program_pid, status[1]);
    }
    setsid();  // the program lives on its own, as a started Windows program does
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &byDefault, nullptr);
    if (!folder.empty() && chdir(folder.c_str()) != 0) ReportAndExit(report[1], errno);
    // Our table files must not stay open (and locked) in the program.
    int keep = report[1];
    if (keep != 3) {
      if (dup3(keep, 3, O_CLOEXEC) < 0) ReportAndExit(keep, errno);
      keep = 3;
    }
    close_range(4, ~0u, 0);
    execv(program.c_str(), argv.data());
    ReportAndExit(keep, errno);
  }
  close(report[1]);
  if (statusFd) {
    close(status[1]);
    status[1] = -1;
  }
  int childStatus;
  while (waitpid(middle, &childStatus, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t n;
  while ((n = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (n != static_cast<ssize_t>(sizeof error)) error = 0;
  if (error != 0) {
    closeStatus();
    return error;
  }
  if (statusFd) *statusFd = status[0];
  return 0;
}

}  // namespace

std::vector<std::string> WinSplitCommandLine(std::string_view line) {
  std::vector<std::string> args;
  size_t i = 0;
  const auto blank = [&](size_t at) { return line[at] == ' ' || line[at] == '\t'; };
  for (;;) {
    while (i < line.size() && blank(i)) ++i;
    if (i >= line.size()) break;
    std::string arg;
    bool quoted = false;
    while (i < line.size() && (quoted || !blank(i))) {
      if (line[i] == '\\') {
        size_t count = 0;
        while (i < line.size() && line[i] == '\\') {
          ++count;
          ++i;
        }
        if (i < line.size() && line[i] == '"') {
          // 2n backslashes and a quote: n and the quote groups; 2n+1: n and a quote.
          arg.append(count / 2, '\\');
          if (count % 2 == 1)
            arg += '"';
          else
            quoted = !quoted;
          ++i;
        } else {
          arg.append(count, '\\');
        }
      } else if (line[i] == '"') {
        quoted = !quoted;
        ++i;
      } else {
        arg += line[i++];
      }
    }
    args.push_back(std::move(arg));
  }
  return args;
}

void WinSetProgramStartObserver(std::function<void(const std::string& commandLine)> newObserver) {
  std::lock_guard lock(observerLock);
  observer = std::move(newObserver);
}

uint32_t WinExec(const char* commandLine, int /*show*/) {
  const std::string line = commandLine ? commandLine : "";
  Observe(line);
  const std::vector<std::string> args = WinSplitCommandLine(line);
  if (args.empty()) return kFileNotFound;
  const auto program = FindProgram(args[0]);
  if (!program) return kFileNotFound;
  const int error = Start(*program, args, "");
  return error == 0 ? kStarted : CodeOf(error);
}

WinStartedProgram::~WinStartedProgram() {
  if (fd_ >= 0) close(fd_);
}

WinStartedProgram::WinStartedProgram(WinStartedProgram&& other) noexcept
    : fd_(other.fd_), status_(other.status_) {
  other.fd_ = -1;
  other.status_.reset();
}

WinStartedProgram& WinStartedProgram::operator=(WinStartedProgram&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.fd_;
    status_ = other.status_;
    other.fd_ = -1;
    other.status_.reset();
  }
  return *this;
}

void WinStartedProgram::Poll() const {
  if (fd_ < 0 || status_) return;
  pollfd p{fd_, POLLIN, 0};
  int rc;
  while ((rc = poll(&p, 1, 0)) < 0 && errno == EINTR) {
  }
  if (rc <= 0) return;
  uint32_t code = 0;
  ssize_t n;
  while ((n = read(fd_, &code, sizeof code)) < 0 && errno == EINTR) {
  }
  status_ = n == static_cast<ssize_t>(sizeof code) ? code : kUnknownStatus;
}

bool WinStartedProgram::StillRunning() const {
  Poll();
  return fd_ >= 0 && !status_;
}

std::optional<uint32_t> WinStartedProgram::ExitStatus() const {
  Poll();
  return status_;
}

intptr_t ShellExecuteA(void* owner, const char* verb, const char* file, const char* parameters,
                       const char* folder, int show) {
  return ShellExecuteProgramA(owner, verb, file, parameters, folder, show, nullptr);
}

intptr_t ShellExecuteProgramA(void* /*owner*/, const char* /*verb*/, const char* file,
                              const char* parameters, const char* folder, int /*show*/,
                              WinStartedProgram* started) {
  if (started) *started = WinStartedProgram{};
  int* statusFd = started ? &started->fd_ : nullptr;
  if (file == nullptr || *file == '\0') return kFileNotFound;
  const std::string name = file;
  const std::string params = parameters ? parameters : "";
  Observe(params.empty() ? name : name + " " + params);

  std::string workFolder;
  if (folder != nullptr && *folder != '\0') {
    workFolder = AbsoluteNative(WinNativePath(folder));
    struct stat st;
    if (stat(workFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kPathNotFound;
  }

  // The file is found beside the working folder first, as the shell does.
  std::optional<std::string> target;
  struct stat st;
  const bool absolute = name[0] == '\\' || name[0] == '/' || (name.size() >= 2 && name[1] == ':');
  if (!workFolder.empty() && !absolute) {
    const std::string path = WinNativePath(std::string(folder) + "\\" + name);
    if (stat(path.c_str(), &st) == 0) target = AbsoluteNative(path);
  }
  if (!target) {
    const std::string path = WinNativePath(name);
    if (stat(path.c_str(), &st) == 0) target = AbsoluteNative(path);
  }
  if (!target && !HasSeparator(name)) target = FindProgram(name);
  if (!target) return kFileNotFound;

  if (IsExecutableFile(*target)) {
    std::vector<std::string> args{name};
    for (std::string& arg : WinSplitCommandLine(params)) args.push_back(std::move(arg));
    const int error = Start(*target, args, workFolder, statusFd);
    if (error == 0) return kStarted;
    // Documents on some mounted file systems carry the execute bit too:
    // what the system cannot run as a program is opened as a document.
    if (error != ENOEXEC) return CodeOf(error);
  }
  // A document: the desktop's opener chooses the program.
  const auto opener = FindIn(PathFolders(), "xdg-open");
  if (!opener) return kNoAssociation;
  const int error = Start(*opener, {"xdg-open", *target}, workFolder, statusFd);
  return error == 0 ? kStarted : CodeOf(error);
}

// ---- the Windows way: a process handle ------------------------------------

namespace {

// The open handles, so that a handle not open is refused rather than used.
std::mutex handleLock;
std::map<HANDLE, std::unique_ptr<WinStartedProgram>> handles;

}  // namespace

int ShellExecuteExA(SHELLEXECUTEINFOA* info) {
  if (info == nullptr || info->cbSize != sizeof *info) return 0;
  info->hProcess = nullptr;
  const bool keep = (info->fMask & SEE_MASK_NOCLOSEPROCESS) != 0;
  auto started = std::make_unique<WinStartedProgram>();
  info->hInstApp = ShellExecuteProgramA(info->hwnd, info->lpVerb, info->lpFile, info->lpParameters,
                                        info->lpDirectory, info->nShow, keep ? started.get() : nullptr);
  if (info->hInstApp <= 32) return 0;
  if (keep && started->Held()) {
    HANDLE handle = started.get();
    std::lock_guard lock(handleLock);
    handles.emplace(handle, std::move(started));
    info->hProcess = handle;
  }
  return 1;
}

int GetExitCodeProcess(HANDLE process, uint32_t* exitCode) {
  std::lock_guard lock(handleLock);
  const auto found = handles.find(process);
  if (found == handles.end() || exitCode == nullptr) return 0;
  *exitCode = found->second->ExitStatus().value_or(STILL_ACTIVE);
  return 1;
}

int CloseHandle(HANDLE handle) {
  std::unique_ptr<WinStartedProgram> program;
  {
    std::lock_guard lock(handleLock);
    const auto found = handles.find(handle);
    if (found == handles.end()) return 0;
    program = std::move(found->second);
    handles.erase(found);
  }
  return 1;
}
