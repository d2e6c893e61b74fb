// lgpio's answers for SPI: opens and writes, one row a rule.
#include <gtest/gtest.h>
#include <lgpio.h>

#include <vector>

#include "tests/sim/conformance.h"

namespace conformance {
namespace {

// Checks what lgpio's SPI opens and writes return, with one table row for a rule. The opens show
// that a missing device node, not a check of the channel number, decides the failure; the writes
// show that the count is checked before the handle and that success returns the number of bytes
// written. Handle 99 with a count of 65537 gives the count's error, with a count of 1 the
// handle's.
TEST(SpiConformance, EachCallAnswersAsLgpio) {
  check(std::vector<Row>{
      // ---- SPI ----
      {"SPI open: the lowest free handle", kNothing, [] { return lgSpiOpen(0, 1, 1000000, 0); },
       kNextFree},
      {"SPI open: a missing /dev/spidevD.C", kNothing, [] { return lgSpiOpen(1, 0, 1000000, 0); },
       LG_SPI_OPEN_FAILED},
      {"SPI open: the channel is not checked, the device node decides", kNothing,
       [] { return lgSpiOpen(0, 7, 1000000, 0); }, LG_SPI_OPEN_FAILED},
      {"SPI write: count 0", kNothing, [] { return lgSpiWrite(kSpi, "x", 0); }, LG_BAD_SPI_COUNT},
      {"SPI write: count -1", kNothing, [] { return lgSpiWrite(kSpi, "x", -1); }, LG_BAD_SPI_COUNT},
      {"SPI write: count 65537 is checked before the handle", kNothing,
       [] { return lgSpiWrite(99, "x", 65537); }, LG_BAD_SPI_COUNT},
      {"SPI write: a bad handle", kNothing, [] { return lgSpiWrite(99, "x", 1); }, LG_BAD_HANDLE},
      {"SPI write: a chip handle", kNothing, [] { return lgSpiWrite(kChip, "x", 1); },
       LG_BAD_HANDLE},
      {"SPI write: the count written", kNothing, [] { return lgSpiWrite(kSpi, "abc", 3); }, 3},
      {"SPI write: a null buffer (kernel: EFAULT)", kNothing,
       [] { return lgSpiWrite(kSpi, nullptr, 1); }, LG_SPI_XFER_FAILED},
  });
}

}  // namespace
}  // namespace conformance
