// SPDX-License-Identifier: MIT
#include "convert/a2t_check.h"

#include <string_view>

#include "convert/a2t_writer.h"
#include "convert/crc32.h"
#include "convert/little_endian.h"

namespace tovarel::a2t {

namespace {

constexpr std::string_view kMagic = "_A2tiny_module_";
static_assert(kMagic.size() == kMagicSize);

}  // namespace

std::vector<std::string> CheckModule(std::span<const std::uint8_t> m) {
  std::vector<std::string> faults;
  if (m.size() < kBlock0Offset ||
      std::string_view(reinterpret_cast<const char*>(m.data()), kMagicSize) != kMagic) {
    faults.push_back("not an A2T module: it does not start with \"_A2tiny_module_\"");
    return faults;
  }
  if (m[kVersionOffset] != 4) {
    faults.push_back("format version " + std::to_string(m[kVersionOffset]) + ", not 4");
  }
  if (m[kPatternCountOffset] != kMinPatterns) {
    faults.push_back("the header counts " + std::to_string(m[kPatternCountOffset]) +
                     " patterns, not 64");
  }
  if (m[kTempoOffset] != 50) {
    faults.push_back("tempo " + std::to_string(m[kTempoOffset]) + ", not 50");
  }
  if (m[kSpeedOffset] < 1 || m[kSpeedOffset] > 15) {
    faults.push_back("speed " + std::to_string(m[kSpeedOffset]) + " outside 1 to 15");
  }
  const std::size_t block0 = GetLe16(m, kLengthsOffset);
  if (block0 != kBlock0Size && block0 != kInstrumentBlockSize) {
    faults.push_back("block 0 is " + std::to_string(block0) + " bytes, neither 13 nor 3,250");
  }
  const std::size_t sizes[kBlockCount] = {
      block0,           kOrderListSize, kPatternBlockSize, kPatternBlockSize, kPatternBlockSize,
      kPatternBlockSize};
  for (std::size_t i = 1; i < kBlockCount; ++i) {
    const std::size_t stored = GetLe16(m, kLengthsOffset + 2 * i);
    if (stored != sizes[i]) {
      faults.push_back("block " + std::to_string(i) + " is " + std::to_string(stored) +
                       " bytes, not " + std::to_string(sizes[i]));
    }
  }
  const std::size_t orderAt = kBlock0Offset + block0;
  const std::size_t checksummed = orderAt + kOrderListSize + 4 * kPatternBlockSize;
  if (m.size() < checksummed) {
    faults.push_back("the module ends after " + std::to_string(m.size()) +
                     " bytes, before its 64 patterns (" + std::to_string(checksummed) + ")");
    return faults;
  }
  if ((m.size() - orderAt - kOrderListSize) % kPatternSize != 0) {
    faults.push_back("the patterns are not whole: " +
                     std::to_string(m.size() - orderAt - kOrderListSize) + " bytes");
  }
  if (block0 == kBlock0Size) {
    for (std::size_t i = 0; i < kBlock0Size; ++i) {
      if (m[kBlock0Offset + i] != 0) {
        faults.push_back("block 0 of 13 bytes is not all zero");
        break;
      }
    }
  }
  // The order list: patterns 0-63, a jump (0x80 + entry) or the end (0x80 past the first).
  for (std::size_t i = 0; i < kOrderListSize; ++i) {
    const std::uint8_t entry = m[orderAt + i];
    if (entry >= kMinPatterns && (entry < 0x80 || entry - 0x80u >= kOrderListSize)) {
      faults.push_back("order list entry " + std::to_string(i) + " is " + std::to_string(entry) +
                       ", no pattern and no jump");
      break;
    }
  }
  // The tracker folds block 0, the order list and the pattern blocks, then the six length
  // fields, from 0xFFFFFFFF without a final complement.
  static const CrcTableType table = [] {
    CrcTableType t;
    BuildCrcTable(t);
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  crc = CrcUpdate(table, m.data() + kBlock0Offset,
                  static_cast<std::uint32_t>(checksummed - kBlock0Offset), crc);
  crc =
      CrcUpdate(table, m.data() + kLengthsOffset, static_cast<std::uint32_t>(2 * kBlockCount), crc);
  if (GetLe32(m, kChecksumOffset) != crc) faults.push_back("the checksum does not match");
  return faults;
}

}  // namespace tovarel::a2t
