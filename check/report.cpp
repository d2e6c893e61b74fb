/*
 * Formats every verdict line through one shared function to stdout and counts the failures, a
 * total that only ever grows during the run.
 */
#include "check/report.h"

#include <cstdarg>
#include <cstdio>

namespace {

int failures = 0;

void Report(const char* verdict, const char* what, const char* format, va_list args) {
  // Padding the verdict to four characters puts the names after "ok" and "FAIL" in the same
  // column.
  printf("%-4s %s: ", verdict, what);
  vprintf(format, args);
  putchar('\n');
}

}  // namespace

void Report_ok(const char* what, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Report("ok", what, format, args);
  va_end(args);
}

void Report_fail(const char* what, const char* format, ...) {
  ++failures;
  va_list args;
  va_start(args, format);
  Report("FAIL", what, format, args);
  va_end(args);
}

void Report_skip(const char* what, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Report("skip", what, format, args);
  va_end(args);
}

int Report_failures() { return failures; }

void Report_join(const char* const* words, int count, char* text, int size) {
  text[0] = '\0';
  int used = 0;
  for (int i = 0; i < count && used < size; ++i) {
    const char* joint = i == 0 ? "" : (i == count - 1 ? " and " : ", ");
    // snprintf returns the length it wanted to write, so a cut word takes used to size or past it;
    // the loop condition then ends the join before size - used can turn negative.
    used += snprintf(text + used, static_cast<size_t>(size - used), "%s%s", joint, words[i]);
  }
}
