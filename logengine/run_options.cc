#include "run_options.h"

int OptBackupRepertory = 1;
int OptBackupLog = 1;
char OptBackupFolder[kRunPathRoom] = "";
char BackupBaseFolder[kRunPathRoom] = "";
uint8_t OptLogFirstLanguage = 1;
uint8_t OptAddNotFound = 0;
uint8_t OptReplaceNotes = 0;
int OptKeepOwnLog = 1;
int OptCheckDoubleNotes = 0;
long RunFirstRecord = 0;
long RunLastRecord = 99999999;
char RunComment[kRunCommentRoom] = "";
char OptStatisticsFile[kRunPathRoom] = "";
char OptErrorFile[kRunPathRoom] = "";
char OptTextLogFile[kRunPathRoom] = "";

// The defaults per mode come with the run options themselves; until then
// every mode is set.
int InitRunOptions(int /*mode*/) { return 1; }
