// The report's file, banners and date.
#include "cases_report.h"

#include <array>

#include "maintenance.h"
#include "zul.h"

// Appends text to the report through file_, the one state the methods share. Opening first drops
// the handle held before, so a path that is not allowed, or an open that fails, leaves file_ empty
// and printing then does nothing. Filled templates and banners both end in the plain Print, which
// does the writing. The date function stands apart and uses none of this.
void CasesReport::Open() {
  file_.reset();
  if (ZulOutputPathAllowed(kCasesReportPath)) file_ = WinOpenFile(kCasesReportPath, "ab");
}

void CasesReport::Print(std::string_view text) {
  if (!file_) return;
  const std::string copy(text);
  LogPrint(file_.get(), copy.c_str());
}

void CasesReport::Print(std::string_view format, std::initializer_list<FillArg> args) {
  if (file_) Print(FillTemplate(format, args));
}

void CasesReport::Banner(std::string_view title) {
  struct Kind {
    std::string_view title;
    int closing;
    std::string_view after;
  };
  // The '>' count makes up for the title's length: BACKUP PHASE gives 39 + 1 + 12 + 1 + 14 = 67
  // characters, END OF UPLOAD PHASE 39 + 1 + 19 + 1 + 8 = 68. A title that is not in the table
  // prints nothing.
  static constexpr std::array<Kind, 8> kBanners{{
      {"BACKUP PHASE", 14, "\n\n"},
      {"END BACKUP PHASE", 10, "\n\n"},
      {"REBUILD PHASE", 13, "\n\n"},
      {"END OF REBUILD PHASE", 7, "\n\n"},
      {"DOWNLOAD PHASE", 12, "\n\n"},
      {"END OF DOWNLOAD PHASE", 6, "\n"},
      {"UPLOAD PHASE", 14, "\n\n"},
      {"END OF UPLOAD PHASE", 8, "\n\n"},
  }};
  for (const Kind& k : kBanners) {
    if (k.title != title) continue;
    Print(std::string(39, '<') + " " + std::string(title) + " " + std::string(k.closing, '>') +
          std::string(k.after));
    return;
  }
}

std::string CasesReportDate(std::time_t t) {
  static constexpr std::array<const char*, 7> kDays{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                    "Thursday", "Friday", "Saturday"};
  static constexpr std::array<const char*, 12> kMonths{"January", "February", "March",     "April",
                                                       "May",     "June",     "July",      "August",
                                                       "September", "October", "November", "December"};
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) return "";
  char clock[16];
  std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  // tm_wday and tm_mon count from 0 and tm_year from 1900, so 5, 19, 11 and 125 give "Friday, 19
  // December 2025".
  return std::string(kDays[static_cast<size_t>(tm.tm_wday) % 7]) + ", " + std::to_string(tm.tm_mday) + " " +
         kMonths[static_cast<size_t>(tm.tm_mon) % 12] + " " + std::to_string(tm.tm_year + 1900) + " " + clock;
}
