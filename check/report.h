// The check's output: one line a check, "ok", "FAIL" or "skip", what was
// checked and, for a failure, the likely cause and the fix.
#pragma once

__attribute__((format(printf, 2, 3))) void Report_ok(const char* what, const char* format, ...);
__attribute__((format(printf, 2, 3))) void Report_fail(const char* what, const char* format, ...);
__attribute__((format(printf, 2, 3))) void Report_skip(const char* what, const char* format, ...);

// How many checks failed so far.
int Report_failures();
