// The command-line switch handling: the job of the first argument, with its
// arguments in the command-line globals. The jobs come in a table so that
// the handling can be tried with stand-ins.
#pragma once

#include <functional>
#include <span>
#include <string_view>

#include "fill.h"

// The "/?" text, as the box shows it.
extern const std::string_view kSwitchHelpText;

// Messages of the switch handling.
inline constexpr long kMsgSwitchNeedsArguments = 9920;  // switch
inline constexpr long kMsgBadRunLanguage = 9921;        // argument
inline constexpr long kMsgArgumentTooLong = 9922;       // argument, length

struct SwitchJobs {
  std::function<void()> showHelp;  // the "/?" box
  std::function<void()> backup;    // dialog 101, then dialog 112
  std::function<void()> injectUserRmdAut;
  std::function<void(const char* listFile)> rebuildFromList;
  std::function<int(int mode)> initRunOptions;
  std::function<void(const char* log, int language)> runLogFileBatch;
  std::function<void()> uploadNotes;
  std::function<void()> upgradeReset;
  std::function<void()> upgrade;
  std::function<void()> upgradeAssoc;
  std::function<void(const char* folder)> localize;
  std::function<void()> exitApplication;
  // A refused command line: the message id and its values.
  std::function<void(long id, std::span<const FillArg> values)> refuse;
};

// The jobs of the program.
SwitchJobs ProgramSwitchJobs();

// Runs the job of args (entry 0 the program, as ArgList has it). A command
// line that names no job runs nothing.
void RunSwitch(std::span<char* const> args, const SwitchJobs& jobs);
