// The board's own output files, the trace and the waveform dump: on a
// shared machine nobody else can read them, redirect them or hang the
// board on them; every write is checked, and each file has a limit.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace sim {

// The most bytes an output file takes unless LGPIO_SIM_FILE_LIMIT says
// otherwise: a day of the program's trace is far less.
constexpr int64_t kDefaultFileLimit = int64_t{64} << 20;

class OutputFile {
 public:
  OutputFile();  // none: stream() is null
  // Opens path for writing as the board's `what` ("trace file"), without
  // following a link and without waiting (O_NONBLOCK), and checks what it
  // opened: the user's own regular file (emptied) or FIFO, that group and
  // others may not write, or the null device; a new file is made with mode
  // 0600. Throws std::system_error when it cannot ("cannot open trace file
  // PATH", and the errno: its what() ends ": REASON"), std::runtime_error
  // when it may not ("trace file PATH: a directory, not a regular file;
  // refused").
  static OutputFile open(const std::string& path, const std::string& what, int64_t limit);
  // An anonymous temporary file, read back with file_text(); throws
  // std::runtime_error when none can be made.
  static OutputFile temporary(const std::string& what);

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Written as any stdio stream. The first write that fails says so in one
  // line on standard error (`lgpio-sim: trace file PATH: write failed:
  // REASON`), and nothing more goes to the file; at the limit one line
  // says so, and the file ends with the last whole line that fits.
  std::FILE* stream() const { return file_; }
  // Whether a write (or the flush of one) failed.
  bool failed() const;
  // Whether the file reached its limit.
  bool full() const;
  // Whether nothing more goes to the file (it failed or is full): a
  // writer may as well stop formatting.
  bool stopped() const { return failed() || full(); }

  struct State;  // what the stream's write function keeps

 private:
  OutputFile(std::unique_ptr<State> state, std::FILE* file);
  void close();

  std::unique_ptr<State> state_;
  std::FILE* file_ = nullptr;
};

}  // namespace sim
