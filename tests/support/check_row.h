// One row of a table of cases, checked under its name. A failed ASSERT_
// returns from the function it is in: inside check, it ends this row only,
// and the table's next row still runs, so every bad row is reported.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace support {

template <typename Check>
void check_row(const std::string& name, const Check& check) {
  SCOPED_TRACE(name);
  check();
}

}  // namespace support
