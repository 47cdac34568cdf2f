// The Windows services the program relies on, rebuilt for Linux: paths in
// their stored Windows form, profile strings of INI files, program starts,
// file copy, folder creation, file search and the work area.
//
// Paths are kept the Windows way ("..\data\rep\SYMPTOM", backslashes) in
// settings and tables. Every file operation here maps them to the native
// form at the last moment and resolves each component case-insensitively
// where the exact name is missing, as users' files expect.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// ---- paths ---------------------------------------------------------------

// The native path of a stored path: '\' becomes '/', a drive-less path stays
// relative to the current folder, and each component that does not exist
// as written is replaced by an existing entry that differs only in case
// (ASCII letters; the first in sorted order when several match).
// Components that exist in no case are kept as written, so a file about to
// be created gets its name as written. There is one root: a drive letter
// is dropped, so "C:\x" is "/x" and a drive-relative "C:x" is "x".
std::string WinNativePath(std::string_view path);
// The folder of the running program, without a trailing separator.
std::string WinProgramFolder();
// The current folder, native ("." when it cannot be told).
std::string WinCurrentFolder();

// ---- profile strings (INI files) -----------------------------------------

// As the Windows functions: section and key compare case-insensitively,
// values are trimmed of blanks and one pair of surrounding quotes, a missing
// key gives the default, the copy is cut to size - 1 characters. A null
// section lists the section names, a null key the keys of the section (each
// ended by a NUL, the list by a second NUL). Answers the characters copied,
// not counting the ending NUL: size - 1 when a value was cut, size - 2 when
// a list was cut (its last name cut and ended by two NULs). Lines may end
// in CRLF or LF; a line starting with ';' is a comment. A file name
// without a folder is taken in the current folder.
uint32_t GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                                  char* out, uint32_t size, const char* file);
// The value read as a decimal number (leading blanks, optional sign,
// digits); the default when the key is missing or empty. A value that
// holds no number reads as 0, as on Windows.
uint32_t GetPrivateProfileIntA(const char* section, const char* key, int defaultValue,
                               const char* file);
// Replaces the key's line where it stands, appends the key after the last
// non-blank line of its section, or appends the section at the end of the
// file; every other byte of the file stays as it was. A null value deletes
// the key, a null key the whole section. A missing file is created (new
// lines end as the file's lines do, CRLF in a new file). The file is
// rewritten through a temporary beside it, renamed over it. Nonzero on
// success.
int WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                               const char* file);

// ---- program starts ------------------------------------------------------

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;

// Splits a command line into arguments the Windows way (blanks separate,
// double quotes group, \" is a quote) and starts the program without a
// shell, so no text of a file name can run a command. The program is found
// case-insensitively in the program folder, the current folder, then on
// PATH (a name holding a folder is taken as that path). It is not waited
// for. Answers more than 31 on success, 2 when the program is not found.
uint32_t WinExec(const char* commandLine, int show);
// Starts file (a program, or a document through the desktop's opener,
// xdg-open) with the parameters, split as WinExec splits them, in folder
// (null: the current one). A relative file is looked for in folder first,
// then in the current folder, then as WinExec looks for programs. Answers
// more than 32 on success, 2 when the file is not found, 3 when the folder
// is missing, 31 when no opener is installed for a document.
intptr_t ShellExecuteA(void* owner, const char* verb, const char* file, const char* parameters,
                       const char* folder, int show);
// Splits a command line as WinExec does.
std::vector<std::string> WinSplitCommandLine(std::string_view commandLine);

// A program that ShellExecuteProgramA started, held as a started process's
// handle is: it tells whether the program still runs, so that a wait for
// what the program makes can end when the program has ended without
// making it. Letting it go leaves the program running. Move only.
class WinStartedProgram {
 public:
  WinStartedProgram() = default;
  ~WinStartedProgram();
  WinStartedProgram(WinStartedProgram&& other) noexcept;
  WinStartedProgram& operator=(WinStartedProgram&& other) noexcept;
  // Whether a program is held.
  bool Held() const { return fd_ >= 0; }
  // True while the program runs; false once it has ended, and when none is
  // held.
  bool StillRunning() const;
  // The program's exit status once it has ended (128 + the signal's number
  // when a signal ended it); nothing while it runs or when none is held.
  std::optional<uint32_t> ExitStatus() const;

 private:
  friend intptr_t ShellExecuteProgramA(void*, const char*, const char*, const char*, const char*, int,
                                       WinStartedProgram*);
  // Reads the status once the watcher has sent it.
  void Poll() const;
  // The read end of the pipe on which the program's watcher, its parent,
  // sends its status when it ends.
  int fd_ = -1;
  mutable std::optional<uint32_t> status_;
};

// ShellExecuteA, handing back the started program: on success (above 32)
// *started holds it (for a document, the desktop's opener), otherwise
// none. The repair's wait for the batch program's marker uses it.
intptr_t ShellExecuteProgramA(void* owner, const char* verb, const char* file, const char* parameters,
                              const char* folder, int show, WinStartedProgram* started);

// The same start the Windows way, as a process handle.
using HANDLE = void*;
constexpr uint32_t SEE_MASK_NOCLOSEPROCESS = 0x00000040;
constexpr uint32_t STILL_ACTIVE = 259;

// The fields of the Windows structure the program uses; cbSize must be
// sizeof(SHELLEXECUTEINFOA).
struct SHELLEXECUTEINFOA {
  uint32_t cbSize;
  uint32_t fMask;  // SEE_MASK_NOCLOSEPROCESS: hand back hProcess
  void* hwnd;
  const char* lpVerb;
  const char* lpFile;
  const char* lpParameters;
  const char* lpDirectory;
  int nShow;
  intptr_t hInstApp;  // out: ShellExecuteA's answer
  HANDLE hProcess;    // out: the started program, or null
};
// ShellExecuteProgramA with its arguments taken from info. Nonzero on
// success; hInstApp holds what ShellExecuteA would answer, and hProcess the
// started program when SEE_MASK_NOCLOSEPROCESS is set (null otherwise and
// on failure). A wrong cbSize fails with hInstApp untouched.
int ShellExecuteExA(SHELLEXECUTEINFOA* info);
// *exitCode is STILL_ACTIVE while the program runs, then its exit status
// (as WinStartedProgram::ExitStatus). Zero for a handle not open.
int GetExitCodeProcess(HANDLE process, uint32_t* exitCode);
// Lets the handle go; the program runs on. Zero for a handle not open
// (null, or closed already).
int CloseHandle(HANDLE handle);

// Called with the command line of every start asked of WinExec (its
// command line) and ShellExecuteA ("FILE PARAMETERS"), before the program
// is looked for, so a start that fails is seen too; the toolkit's headless
// back-end prints it. Empty to remove.
void WinSetProgramStartObserver(std::function<void(const std::string& commandLine)> observer);

// ---- files and folders ---------------------------------------------------

struct WinFileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
// A C stream closed when it goes.
using WinFile = std::unique_ptr<std::FILE, WinFileCloser>;
// Opens a file by its stored path (fopen's modes); empty on failure, errno set.
WinFile WinOpenFile(std::string_view path, const char* mode);

// Nonzero on success; fails when failIfExists and the target exists. The
// copy is written beside the target and renamed over it, so a failed copy
// leaves no half file; permissions and modification time are kept.
int CopyFileA(const char* source, const char* target, int failIfExists);
// Fails when the target exists, as on Windows; across file systems it
// copies and then deletes the source.
int MoveFileA(const char* source, const char* target);
int DeleteFileA(const char* file);
int CreateDirectoryA(const char* folder, void* security);
int RemoveDirectoryA(const char* folder);

constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x01;
constexpr uint32_t FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

// FILE_ATTRIBUTE_DIRECTORY for a folder, READONLY for a file we may not
// write, NORMAL otherwise; INVALID_FILE_ATTRIBUTES when missing.
uint32_t GetFileAttributesA(const char* path);

struct WIN32_FIND_DATAA {
  uint32_t dwFileAttributes;
  uint32_t nFileSizeHigh;
  uint32_t nFileSizeLow;
  char cFileName[260];
};
using WinFindHandle = void*;
inline WinFindHandle const INVALID_HANDLE_VALUE = reinterpret_cast<WinFindHandle>(-1);

// Searches "folder\pattern" (* and ? match case-insensitively, "*.*"
// matches every name); "." and ".." are listed for folders as Windows
// lists them (not in the root). The entries come sorted by name, case
// folded. INVALID_HANDLE_VALUE when nothing matches.
WinFindHandle FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* found);
int FindNextFileA(WinFindHandle search, WIN32_FIND_DATAA* found);
int FindClose(WinFindHandle search);

// ---- screen --------------------------------------------------------------

struct RECT {
  long left, top, right, bottom;
};
constexpr unsigned SPI_GETWORKAREA = 0x30;
// SPI_GETWORKAREA fills a RECT with the work area (the screen less the task
// bar). Nonzero on success.
int SystemParametersInfoA(unsigned action, unsigned param, void* data, unsigned flags);
// The toolkit tells the work area of its screen; until then 1024 by 738.
void WinSetWorkArea(const RECT& area);
