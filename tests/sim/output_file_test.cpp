// An output file's limit, in-process: 64 MiB unless told otherwise, the
// last whole line that fits kept, nothing after it.
#include "sim/files/output_file.h"

#include <gtest/gtest.h>

#include <string>

#include "sim/files/file_text.h"

namespace {

TEST(OutputFile, StopsAtItsLimitOnAWholeLine) {
  sim::OutputFile file = sim::OutputFile::temporary("test file");
  // Lines of 1,000 bytes, a MiB at a time, past 64 MiB.
  std::string chunk;
  while (chunk.size() < (1 << 20)) chunk += std::string(999, 'a') + "\n";
  for (int i = 0; i < 65; ++i) {
    ASSERT_EQ(std::fwrite(chunk.data(), 1, chunk.size(), file.stream()), chunk.size());
    EXPECT_EQ(file.full(),
              int64_t{i + 1} * static_cast<int64_t>(chunk.size()) > sim::kDefaultFileLimit)
        << i;
  }
  EXPECT_EQ(std::fflush(file.stream()), 0);
  EXPECT_TRUE(file.full());
  EXPECT_FALSE(file.failed());
  const std::string text = sim::file_text(file.stream());
  EXPECT_EQ(sim::kDefaultFileLimit, int64_t{64} << 20);
  EXPECT_EQ(text.size(), (sim::kDefaultFileLimit / 1000) * 1000);
  EXPECT_EQ(text.back(), '\n');
  // Whatever comes later is dropped.
  std::fputs("more\n", file.stream());
  EXPECT_EQ(sim::file_text(file.stream()).size(), text.size());
}

}  // namespace
