#include "check/report.h"

#include <cstdarg>
#include <cstdio>

namespace {

int failures = 0;

void Report(const char* verdict, const char* what, const char* format, va_list args) {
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
