// Whether a long operation (a log run, a listing, a rebuild, a repair) is
// running. While one runs, the commands that would start another, change
// the current log or repertory, or end the program are refused with a note,
// and the data library is never terminated under it.
#pragma once

// Operations nest (a run inside a batch job): each begin has its end.
void OperationBegin();
void OperationEnd();
bool OperationIsRunning();
// True, after a note telling the user an operation is running, when one
// runs; false otherwise. Commands call it first and stop on true.
bool RefuseIfOperationRunning();
