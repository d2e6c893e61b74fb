/*
 * Reads single numbers out of /proc text files: field() finds a keyed line, and the functions
 * after it choose the file, add up threads or convert units.
 */
#include "bench/proc_stats.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace bench {

namespace {

// The number after the first line of the file that starts with the key.
double field(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) != 0) continue;
    const auto colon = line.find(':');
    if (colon == std::string::npos) return 0;
    // strtod skips the blanks after the colon and stops at the unit: "VmHWM: 2048 kB" gives 2048,
    // which peak_resident_mib() turns into 2.
    return std::strtod(line.c_str() + colon + 1, nullptr);
  }
  return 0;
}

}  // namespace

double thread_cpu_ms(pid_t pid, pid_t tid) {
  return field("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/sched",
               "se.sum_exec_runtime");
}

double main_thread_cpu_ms(pid_t pid) { return thread_cpu_ms(pid, pid); }

double process_cpu_ms(pid_t pid) {
  std::error_code error;
  // With an error code, a process that has gone gives an empty range and a sum of 0, not an
  // exception.
  std::filesystem::directory_iterator tasks("/proc/" + std::to_string(pid) + "/task", error);
  double sum = 0;
  for (const auto& task : tasks) {
    sum += thread_cpu_ms(pid, std::atoi(task.path().filename().c_str()));
  }
  return sum;
}

double peak_resident_mib(pid_t pid) {
  return field("/proc/" + std::to_string(pid) + "/status", "VmHWM") / 1024.0;
}

}  // namespace bench
