// SPDX-License-Identifier: MIT
// The SID chips that a PSID/RSID header declares. The first chip sits at $D400 in every tune;
// version 3 adds a second chip's address byte at $7A and version 4 a third's at $7B. A byte
// names the address $D000 + byte * 16 when it is even and in $42-$7F or $E0-$FE, that is
// $D420-$D7E0 or $DE00-$DFE0 in steps of $20; any other byte (0 among them) means no such
// chip. A third chip counts only beside a second one and at another address.
//
//   tovarel::SidChips chips = tovarel::DeclaredChips(version, file[0x7A], file[0x7B]);
//   for (int c = 0; c < chips.count; ++c) use(chips.address[c]);
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tovarel {

inline constexpr int kMaxSidChips = 3;
inline constexpr std::uint16_t kFirstSidAddress = 0xD400;

// Where the header keeps the extra chips' address bytes.
inline constexpr std::size_t kSecondSidByte = 0x7A;  // version 3 and later
inline constexpr std::size_t kThirdSidByte = 0x7B;   // version 4

// The address that a header's address byte names, or 0 for none.
constexpr std::uint16_t SidAddressFromByte(std::uint8_t b) {
  const bool valid = (b & 1) == 0 && ((b >= 0x42 && b <= 0x7F) || (b >= 0xE0 && b <= 0xFE));
  return valid ? static_cast<std::uint16_t>(0xD000 + b * 16) : 0;
}

struct SidChips {
  int count = 1;                                                            // 1 to kMaxSidChips
  std::array<std::uint16_t, kMaxSidChips> address{kFirstSidAddress, 0, 0};  // 0 past count
};

// The chips of a header of `version` whose address bytes are `second` and `third` (bytes the
// version does not have are ignored).
constexpr SidChips DeclaredChips(unsigned version, std::uint8_t second, std::uint8_t third) {
  SidChips chips;
  if (version < 3) return chips;
  const std::uint16_t second_address = SidAddressFromByte(second);
  if (second_address == 0) return chips;
  chips.address[1] = second_address;
  chips.count = 2;
  if (version < 4) return chips;
  const std::uint16_t third_address = SidAddressFromByte(third);
  if (third_address == 0 || third_address == second_address) return chips;
  chips.address[2] = third_address;
  chips.count = 3;
  return chips;
}

static_assert(SidAddressFromByte(0x42) == 0xD420 && SidAddressFromByte(0x7E) == 0xD7E0);
static_assert(SidAddressFromByte(0xE0) == 0xDE00 && SidAddressFromByte(0xFE) == 0xDFE0);

}  // namespace tovarel
