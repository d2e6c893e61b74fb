// The check's output: one line a check, "ok", "FAIL" or "skip", what was
// checked and, for a failure, the likely cause and the fix.
#pragma once

__attribute__((format(printf, 2, 3))) void Report_ok(const char* what, const char* format, ...);
__attribute__((format(printf, 2, 3))) void Report_fail(const char* what, const char* format, ...);
__attribute__((format(printf, 2, 3))) void Report_skip(const char* what, const char* format, ...);

// How many checks failed so far.
int Report_failures();

// Words joined as a sentence lists them ("A0", "A0 and A1", "2, 4 and 6")
// into text.
void Report_join(const char* const* words, int count, char* text, int size);
