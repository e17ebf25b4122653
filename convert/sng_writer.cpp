// SPDX-License-Identifier: MIT
#include "convert/sng_writer.h"

#include <algorithm>
#include <array>

#include "convert/little_endian.h"
#include "convert/note_rule.h"

namespace tovarel::sng {

namespace {

constexpr char kMagic[] = "SYNDERS0";
constexpr char kChunkTag[] = "PAT0";
constexpr std::uint8_t kEndTag[kEndTagSize] = {'E', 'O', 'F', 0x1A};
static_assert(sizeof kMagic - 1 == kMagicSize);

}  // namespace

std::size_t PatternCount(std::uint32_t rows) { return (std::size_t{rows} + kRows - 1) / kRows; }

void WriteSngSong(ByteStream& out, const DumpStore& store, ConversionSettings settings) {
  const DumpStore* const chips[] = {&store};
  WriteSngSong(out, chips, settings);
}

std::uint32_t WriteSngSong(ByteStream& out, ChipTables chips, ConversionSettings settings) {
  chips = chips.first(std::min(chips.size(), std::size_t{kMaxSidChips}));
  const std::size_t voices = chips.size() * kVoiceCount;
  const std::size_t filled = std::min(voices, kChannels);
  std::uint32_t dropped = 0;
  std::array<std::uint8_t, kMagicSize> magic{};
  for (std::size_t i = 0; i < kMagicSize; ++i) magic[i] = static_cast<std::uint8_t>(kMagic[i]);
  out.Write(magic);

  // One buffer for the chunk header and the pattern, so each chunk is one write.
  std::array<std::uint8_t, kChunkSize> chunk{};
  for (std::size_t i = 0; i < 4; ++i) {
    chunk[kChunkTagOffset + i] = static_cast<std::uint8_t>(kChunkTag[i]);
  }
  PutLe16(chunk, kChunkSizeOffset, static_cast<std::uint16_t>(kPatternSize));
  std::uint8_t* pattern = chunk.data() + kChunkHeaderSize;

  std::size_t row = 0;
  std::uint8_t patternNumber = 0;  // counts in 8 bits: the 257th pattern is number 0 again
  WalkChipRows(chips, settings.Speed, settings.LineSkip,
               [&](std::uint16_t, const ChipRowNotes& notes, bool isLast) {
                 if (row == 0) std::fill(pattern, pattern + kPatternSize, std::uint8_t{0});
                 for (std::size_t c = 0; c < kChannels; ++c) {
                   pattern[c * kChannelSize + row * kCellSize] =
                       c < filled ? notes.voice[c] : kNoNote;
                 }
                 for (std::size_t v = filled; v < voices; ++v) dropped += notes.voice[v] != kNoNote;
                 if (++row == kRows || isLast) {
                   chunk[kChunkNumberOffset] = patternNumber++;
                   chunk[kChunkZeroOffset] = 0;
                   out.Write(chunk);
                   row = 0;
                 }
               });

  out.Write(kEndTag);
  out.Close();
  return dropped;
}

void WriteSngFile(const std::string& path, const DumpStore& store, ConversionSettings settings) {
  FileStream file(path);
  WriteSngSong(file, store, settings);
}

}  // namespace tovarel::sng
