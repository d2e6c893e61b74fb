// The temporary directory: private to its user, and gone with its files.
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(TempDir, PrivateAndRemovedWithItsFiles) {
  std::string path;
  {
    // The inner scope ends the directory's life before the last check; path is a copy that
    // outlives it.
    const support::TempDir dir("support-test");
    path = dir.path();
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0700U);
    const std::string file = dir.write("a", "text\n");
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600U);
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "text");
    // A file two levels down makes the removal prove itself recursive.
    std::filesystem::create_directories(dir.file("sub/deeper"));
    dir.write("sub/deeper/b", "more");
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(TempDir, EachIsItsOwn) {
  // Both use the default prefix, so just the generated suffix tells them apart.
  const support::TempDir a;
  const support::TempDir b;
  EXPECT_NE(a.path(), b.path());
}

}  // namespace
