// SPDX-License-Identifier: MIT
// The SNG song ("SYNDER Song") writer: the magic "SYNDERS0", one "PAT0" chunk per pattern
// of 8 channels x 32 rows x 4-byte cells, stored channel by channel, and the end tag
// "EOF" 0x1A.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "convert/byte_stream.h"
#include "convert/conversion.h"
#include "convert/note_rule.h"
#include "table/line_store.h"

namespace tovarel::sng {

inline constexpr std::size_t kMagicSize = 8;
inline constexpr std::size_t kRows = 32;
inline constexpr std::size_t kChannels = 8;
inline constexpr std::size_t kCellSize = 4;
inline constexpr std::size_t kChannelSize = kRows * kCellSize;         // 128
inline constexpr std::size_t kPatternSize = kChannels * kChannelSize;  // 1,024
// A chunk: "PAT0", the 16-bit data size (1024: the number and the zero byte are not
// counted), the pattern number in 8 bits, a zero byte, the pattern.
inline constexpr std::size_t kChunkTagOffset = 0;     // "PAT0"
inline constexpr std::size_t kChunkSizeOffset = 4;    // 16 bits, little-endian
inline constexpr std::size_t kChunkNumberOffset = 6;  // 8 bits
inline constexpr std::size_t kChunkZeroOffset = 7;
inline constexpr std::size_t kChunkHeaderSize = 8;
static_assert(kChunkSizeOffset == kChunkTagOffset + 4 &&
              kChunkNumberOffset == kChunkSizeOffset + 2);
static_assert(kChunkZeroOffset + 1 == kChunkHeaderSize);
inline constexpr std::size_t kChunkSize = kChunkHeaderSize + kPatternSize;
inline constexpr std::size_t kEndTagSize = 4;
static_assert(kPatternSize == 1024);
static_assert(kChunkSize == 1032);

// The chunks a song of `rows` converted rows holds: one per 32 rows.
std::size_t PatternCount(std::uint32_t rows);

// Writes the song to `out` and closes it. Throws IoError from the stream.
void WriteSngSong(ByteStream& out, const DumpStore& store, ConversionSettings settings);
// The same for the tables of up to three SID chips: voice v of chip c goes to channel
// 3 * c + v while there is one (chip 3's voices 1 and 2 to channels 6 and 7); channels with no
// chip keep 127. Chip 3's third voice has no channel: the result is the number of notes it
// had in the rows written, for the caller to report. One table gives exactly the song above.
std::uint32_t WriteSngSong(ByteStream& out, ChipTables chips, ConversionSettings settings);
// Creates the file at `path` (replacing it) and writes the song into it.
void WriteSngFile(const std::string& path, const DumpStore& store, ConversionSettings settings);

}  // namespace tovarel::sng
