// SPDX-License-Identifier: MIT
// The A2T module ("AdlibTracker ][ Tiny Module", format version 4) writer.
//
// A module is a 176-byte header and at least 64 patterns of 64 rows x 9 channels x 4-byte
// cells. The header is written with checksum 0 and speed 6, the patterns follow, then the
// first 147,632 bytes are read back, the checksum is computed and patched, and last the
// speed byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "convert/byte_stream.h"
#include "convert/conversion.h"
#include "convert/crc32.h"
#include "convert/note_rule.h"
#include "table/line_store.h"

namespace tovarel::a2t {

inline constexpr std::size_t kMagicSize = 15;
inline constexpr std::size_t kChecksumOffset = 15;
inline constexpr std::size_t kVersionOffset = 19;
inline constexpr std::size_t kPatternCountOffset = 20;
inline constexpr std::size_t kTempoOffset = 21;
inline constexpr std::size_t kSpeedOffset = 22;
inline constexpr std::size_t kLengthsOffset = 23;  // six 16-bit block lengths
inline constexpr std::size_t kBlockCount = 6;
inline constexpr std::size_t kBlock0Offset = 35;
inline constexpr std::size_t kBlock0Size = 13;
inline constexpr std::size_t kOrderListOffset = 48;  // block 1
inline constexpr std::size_t kOrderListSize = 128;
inline constexpr std::size_t kHeaderSize = 176;
// Block 0 when it holds the 250 instrument slots of 13 bytes: the tracker takes a block as
// stored (not packed) only when its length field equals its unpacked size.
inline constexpr std::size_t kInstrumentBlockSize = 3250;

inline constexpr std::size_t kRows = 64;
inline constexpr std::size_t kChannels = 9;
inline constexpr std::size_t kCellSize = 4;
inline constexpr std::size_t kRowSize = kChannels * kCellSize;  // 36
inline constexpr std::size_t kPatternSize = kRows * kRowSize;   // 2,304
inline constexpr std::size_t kPatternsPerBlock = 16;
inline constexpr std::size_t kPatternBlockSize = kPatternsPerBlock * kPatternSize;  // 36,864
inline constexpr std::size_t kMinPatterns = 64;
inline constexpr std::size_t kChecksummedSize = kHeaderSize + kMinPatterns * kPatternSize;

static_assert(kBlock0Offset == kLengthsOffset + 2 * kBlockCount);
static_assert(kOrderListOffset == kBlock0Offset + kBlock0Size);
static_assert(kHeaderSize == kOrderListOffset + kOrderListSize);
static_assert(kPatternBlockSize == 36864);
static_assert(kChecksummedSize == 147632);
static_assert(kChecksummedSize ==
              kBlock0Offset + kBlock0Size + kOrderListSize + 4 * kPatternBlockSize);

// The note byte of a converted row's channels that no chip's voice fills (3..8 for one chip).
inline constexpr std::uint8_t kEmptyChannelNote = 127;

// The 176 header bytes as written before the checksum and the speed are patched.
extern const std::array<std::uint8_t, kHeaderSize> A2tHeaderTemplate;

// VoiceNote -> A2T note byte: 127 (no note) -> 0, n >= 12 -> n - 11 (12 is C-1, byte 1).
// Notes of octave 0 (0..11) have no note byte and are written as 0: n - 11 in 8 bits
// would be 245..255, which the tracker plays as key-off.
std::uint8_t MapNote(std::uint8_t voiceNote);

// The patterns a module of `rows` converted rows holds: one per 64 rows, at least 64.
std::size_t PatternCount(std::uint32_t rows);

// What a module may carry beyond the notes. Without additions the module is byte for byte
// what the notes alone give.
struct A2tAdditions {
  // Empty: block 0 is the 13 zero bytes, which the tracker ignores. Otherwise exactly
  // kInstrumentBlockSize bytes; the module is then 3,237 bytes longer, every pattern lies
  // that much further on, and the checksum covers the longer block.
  std::span<const std::uint8_t> instrumentBlock;
  // Called for every converted row after its notes are stored, with the row's 9 cells.
  std::function<void(std::uint32_t row, std::span<std::uint8_t, kRowSize> cells)> editRow;
  // The order list ends after the last pattern that holds a note or an effect: its next
  // entry jumps back to the first, so the song loops where the music does instead of
  // playing the empty patterns up to the 64th first.
  bool loopAfterMusic = false;
};

// Writes the module to `out` and closes it. Throws IoError from the stream, and
// std::invalid_argument for an instrument block of another size.
void WriteA2tModule(ByteStream& out, const DumpStore& store, ConversionSettings settings,
                    const CrcTableType& crcTable, const A2tAdditions& additions = {});
// The same for the tables of up to three SID chips: voice v of chip c goes to channel
// 3 * c + v, so three chips fill all nine channels; a row without a note there is 0, and only
// the channels of chips not given keep 127. One table gives exactly the module above.
void WriteA2tModule(ByteStream& out, ChipTables chips, ConversionSettings settings,
                    const CrcTableType& crcTable, const A2tAdditions& additions = {});
// Creates the file at `path` (replacing it) and writes the module into it.
void WriteA2tFile(const std::string& path, const DumpStore& store, ConversionSettings settings,
                  const CrcTableType& crcTable);

}  // namespace tovarel::a2t
