#pragma once

// The checks of the Windows-only sources, spread over the files of this folder: each prints its
// name with PASS or FAIL; main's exit code is the number of failures.

void check(bool ok, const char *what);

// The instance lock, the instance pipe and the window's frame (TestSingleInstanceWin.cpp).
void instanceLock(const wchar_t *self);
void instancePipe(const wchar_t *self);
void appIdentity();
void darkTitleBar();
// The child processes those checks start: nonzero when argv asks for one, after it ran.
int childProcess(int argc, wchar_t **argv, bool *handled);
