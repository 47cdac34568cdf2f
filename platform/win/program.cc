// Program starts: command lines split the Windows way and started without
// a shell, so no text in a file name can run a command.
//
// A started program is not waited for. It is started through an
// intermediate child that ends at once, so it is never our child and
// leaves no zombie, and no SIGCHLD handler is needed. When the caller wants
// the program handed back, the intermediate child opens a pidfd of it (its
// own child, so the number cannot name another process yet) and passes it
// up over a socket before it ends.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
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

// Sends fd over socket; async-signal-safe.
bool SendFd(int socket, int fd) {
  char byte = 0;
  iovec io{&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr msg{};
  msg.msg_iov = &io;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  cmsghdr* c = CMSG_FIRSTHDR(&msg);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_RIGHTS;
  c->cmsg_len = CMSG_LEN(sizeof(int));
  memcpy(CMSG_DATA(c), &fd, sizeof fd);
  ssize_t n;
  while ((n = sendmsg(socket, &msg, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
  }
  return n == 1;
}

// The fd sent over socket, or -1.
int ReceiveFd(int socket) {
  char byte;
  iovec io{&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr msg{};
  msg.msg_iov = &io;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  ssize_t n;
  while ((n = recvmsg(socket, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
  }
  if (n != 1) return -1;
  cmsghdr* c = CMSG_FIRSTHDR(&msg);
  if (!c || c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS || c->cmsg_len != CMSG_LEN(sizeof(int))) {
    return -1;
  }
  int fd;
  memcpy(&fd, CMSG_DATA(c), sizeof fd);
  return fd;
}

// Starts program with args (args[0] as its name) in folder ("" for ours).
// Answers 0 once the program runs, or the errno of the failed start. With
// pidfd, *pidfd is the program's pidfd on success (else -1).
int Start(const std::string& program, const std::vector<std::string>& args,
          const std::string& folder, int* pidfd = nullptr) {
  // Everything the children use is made before the fork: between fork and
  // exec only async-signal-safe calls are allowed.
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  if (pidfd) *pidfd = -1;
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return errno;
  int handOver[2] = {-1, -1};
  if (pidfd && socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, handOver) != 0) {
    const int error = errno;
    close(report[0]);
    close(report[1]);
    return error;
  }

  const pid_t middle = fork();
  if (middle < 0) {
    const int error = errno;
    close(report[0]);
    close(report[1]);
    if (pidfd) {
      close(handOver[0]);
      close(handOver[1]);
    }
    return error;
  }
  if (middle == 0) {
    const pid_t program_pid = fork();
    if (program_pid < 0) ReportAndExit(report[1], errno);
    if (program_pid > 0) {
      if (pidfd) {
        // A program the caller could not follow is not left running.
        const int fd = static_cast<int>(syscall(SYS_pidfd_open, program_pid, 0));
        if (fd < 0 || !SendFd(handOver[1], fd)) kill(program_pid, SIGKILL);
      }
      _exit(0);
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
  int status;
  while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  int received = -1;
  if (pidfd) {
    close(handOver[1]);
    received = ReceiveFd(handOver[0]);
    close(handOver[0]);
  }
  int error = 0;
  ssize_t n;
  while ((n = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (n != static_cast<ssize_t>(sizeof error)) error = 0;
  // A start whose pidfd did not come is a start the caller cannot follow.
  if (pidfd && error == 0 && received < 0) error = EAGAIN;
  if (error != 0 && received >= 0) {
    close(received);
    received = -1;
  }
  if (pidfd) *pidfd = received;
  return error;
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

WinStartedProgram::WinStartedProgram(WinStartedProgram&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

WinStartedProgram& WinStartedProgram::operator=(WinStartedProgram&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

bool WinStartedProgram::StillRunning() const {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  int rc;
  while ((rc = poll(&p, 1, 0)) < 0 && errno == EINTR) {
  }
  return rc == 0;
}

intptr_t ShellExecuteA(void* owner, const char* verb, const char* file, const char* parameters,
                       const char* folder, int show) {
  return ShellExecuteProgramA(owner, verb, file, parameters, folder, show, nullptr);
}

intptr_t ShellExecuteProgramA(void* /*owner*/, const char* /*verb*/, const char* file,
                              const char* parameters, const char* folder, int /*show*/,
                              WinStartedProgram* started) {
  if (started) *started = WinStartedProgram{};
  int* pidfd = started ? &started->fd_ : nullptr;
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
    const int error = Start(*target, args, workFolder, pidfd);
    if (error == 0) return kStarted;
    // Documents on some mounted file systems carry the execute bit too:
    // what the system cannot run as a program is opened as a document.
    if (error != ENOEXEC) return CodeOf(error);
  }
  // A document: the desktop's opener chooses the program.
  const auto opener = FindIn(PathFolders(), "xdg-open");
  if (!opener) return kNoAssociation;
  const int error = Start(*opener, {"xdg-open", *target}, workFolder, pidfd);
  return error == 0 ? kStarted : CodeOf(error);
}
