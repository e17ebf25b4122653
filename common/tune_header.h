// SPDX-License-Identifier: MIT
// What the front ends read of a PSID/RSID header before a tune is dumped: its songs, the song
// every player starts with, its SID chips and its name. Big-endian 16-bit fields.
//
//   if (const auto facts = tovarel::ReadTuneFacts(bytes)) use(facts->songCount, facts->startSong);
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/sid_chips.h"

namespace tovarel {

namespace tune_header {
// The header's layout; every field is big-endian.
inline constexpr std::size_t kMagic = 0x00;       // "PSID" or "RSID"
inline constexpr std::size_t kVersion = 0x04;     // 1..4
inline constexpr std::size_t kDataOffset = 0x06;  // where the C64 data starts in the file
inline constexpr std::size_t kLoad = 0x08;        // 0: the first two data bytes, little-endian
inline constexpr std::size_t kInit = 0x0A;        // PSID 0: the load address
inline constexpr std::size_t kPlay = 0x0C;        // 0: the tune installs its own interrupt
inline constexpr std::size_t kSongs = 0x0E;
inline constexpr std::size_t kStartSong = 0x10;
inline constexpr std::size_t kSpeed = 0x12;  // 32 bits
inline constexpr std::size_t kName = 0x16;   // three 32-byte strings, zero-padded
inline constexpr std::size_t kStringSize = 32;
inline constexpr std::size_t kFlags = 0x76;      // version 2 and later
inline constexpr std::size_t kSecondSid = 0x7A;  // version 3 and later
inline constexpr std::size_t kThirdSid = 0x7B;   // version 4
inline constexpr std::size_t kHeaderSizeV1 = 0x76;
inline constexpr std::size_t kHeaderSizeV2 = 0x7C;
// The largest file that can be valid: a v2 header, two load-address bytes and 64 KB of data.
inline constexpr std::size_t kMaxFileSize = kHeaderSizeV2 + 2 + 0x10000;
inline constexpr int kMaxSongs = 256;  // the players' limit
static_assert(kSpeed + 4 == kName);
static_assert(kName + 3 * kStringSize == kHeaderSizeV1 && kFlags == kHeaderSizeV1);
static_assert(kFlags + 2 + 2 + 2 == kHeaderSizeV2 && kThirdSid + 1 == kHeaderSizeV2);
static_assert(kSecondSid == kSecondSidByte && kThirdSid == kThirdSidByte);
}  // namespace tune_header

struct TuneFacts {
  int headerSongs = 1;  // the songs field as written (0 to 65,535)
  int songCount = 1;    // the songs a player offers: 1 to 256
  int startSong = 1;    // from 1; 1 where the header names no song of the tune
  int chips = 1;        // SID chips declared, 1 to 3
  std::string name;     // the name field, up to its first zero byte
};

// Nothing when `bytes` does not start with "PSID" or "RSID" or is shorter than a header.
inline std::optional<TuneFacts> ReadTuneFacts(std::string_view bytes) {
  using namespace tune_header;
  if (bytes.size() < kHeaderSizeV1 ||
      (bytes.substr(0, 4) != "PSID" && bytes.substr(0, 4) != "RSID")) {
    return std::nullopt;
  }
  const auto byte = [&](std::size_t at) {
    return at < bytes.size() ? static_cast<std::uint8_t>(bytes[at]) : std::uint8_t{0};
  };
  const auto word = [&](std::size_t at) { return byte(at) << 8 | byte(at + 1); };
  TuneFacts f;
  f.headerSongs = word(kSongs);
  f.songCount = f.headerSongs < 1 ? 1 : (f.headerSongs > kMaxSongs ? kMaxSongs : f.headerSongs);
  const int start = word(kStartSong);
  f.startSong = start < 1 || start > f.songCount ? 1 : start;
  // The extra chips' bytes exist from version 3 on, in a header of 124 bytes.
  f.chips = DeclaredChips(static_cast<unsigned>(word(kVersion)), byte(kSecondSidByte),
                          byte(kThirdSidByte))
                .count;
  const std::string_view name = bytes.substr(kName, kStringSize);
  f.name = std::string(name.substr(0, name.find('\0')));
  return f;
}

}  // namespace tovarel
