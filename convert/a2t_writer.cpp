// SPDX-License-Identifier: MIT
#include "convert/a2t_writer.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

#include "convert/little_endian.h"
#include "convert/note_rule.h"

namespace tovarel::a2t {

namespace {

constexpr std::uint8_t kFormatVersion = 4;
constexpr std::uint8_t kTempo = 50;
constexpr std::uint8_t kTemplateSpeed = 6;
constexpr std::uint8_t kOrderListEnd = 0x80;  // a jump back to the first entry: the song loops
constexpr std::uint16_t kBlockLengths[kBlockCount] = {kBlock0Size,       kOrderListSize,
                                                      kPatternBlockSize, kPatternBlockSize,
                                                      kPatternBlockSize, kPatternBlockSize};

constexpr std::array<std::uint8_t, kHeaderSize> MakeHeaderTemplate() {
  std::array<std::uint8_t, kHeaderSize> h{};
  constexpr char kMagic[] = "_A2tiny_module_";
  static_assert(sizeof kMagic - 1 == kMagicSize);
  for (std::size_t i = 0; i < kMagicSize; ++i) h[i] = static_cast<std::uint8_t>(kMagic[i]);
  // Checksum (15..18) stays 0 until it is patched.
  h[kVersionOffset] = kFormatVersion;
  h[kPatternCountOffset] = kMinPatterns;
  h[kTempoOffset] = kTempo;
  h[kSpeedOffset] = kTemplateSpeed;
  for (std::size_t b = 0; b < kBlockCount; ++b)
    PutLe16(h, kLengthsOffset + 2 * b, kBlockLengths[b]);
  // Block 0 (13 bytes) is all zero.
  for (std::size_t i = 0; i < kOrderListSize; ++i) {
    h[kOrderListOffset + i] = i < kMinPatterns ? static_cast<std::uint8_t>(i) : kOrderListEnd;
  }
  return h;
}

// A note, a key-off, an instrument or an effect in any cell (127 fills the channels without
// a voice and is no note).
bool HoldsMusic(const std::array<std::uint8_t, kPatternSize>& pattern) {
  for (std::size_t i = 0; i < kPatternSize; i += kCellSize) {
    const std::uint8_t note = pattern[i];
    if ((note != 0 && note != kEmptyChannelNote) || pattern[i + 1] != 0 || pattern[i + 2] != 0 ||
        pattern[i + 3] != 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

const std::array<std::uint8_t, kHeaderSize> A2tHeaderTemplate = MakeHeaderTemplate();

std::uint8_t MapNote(std::uint8_t voiceNote) {
  if (voiceNote == kNoNote || voiceNote < 12) return 0;
  return static_cast<std::uint8_t>(voiceNote - 11);
}

std::size_t PatternCount(std::uint32_t rows) {
  return std::max<std::size_t>((std::size_t{rows} + kRows - 1) / kRows, kMinPatterns);
}

void WriteA2tModule(ByteStream& out, const DumpStore& store, ConversionSettings settings,
                    const CrcTableType& crcTable, const A2tAdditions& additions) {
  const DumpStore* const chips[] = {&store};
  WriteA2tModule(out, chips, settings, crcTable, additions);
}

void WriteA2tModule(ByteStream& out, ChipTables chips, ConversionSettings settings,
                    const CrcTableType& crcTable, const A2tAdditions& additions) {
  static_assert(kMaxChipVoices == kChannels, "three chips of three voices fill the module");
  const std::size_t filled = std::min(chips.size(), std::size_t{kMaxSidChips}) * kVoiceCount;
  chips = chips.first(filled / kVoiceCount);
  const std::size_t block0Size =
      additions.instrumentBlock.empty() ? kBlock0Size : additions.instrumentBlock.size();
  if (block0Size != kBlock0Size && block0Size != kInstrumentBlockSize) {
    throw std::invalid_argument("A2T instrument block of " + std::to_string(block0Size) + " bytes");
  }
  if (additions.instrumentBlock.empty()) {
    out.Write(A2tHeaderTemplate);
  } else {
    // The template with block 0's length field and contents replaced.
    std::array<std::uint8_t, kBlock0Offset> start{};
    std::copy_n(A2tHeaderTemplate.begin(), kBlock0Offset, start.begin());
    PutLe16(start, kLengthsOffset, static_cast<std::uint16_t>(block0Size));
    out.Write(start);
    out.Write(additions.instrumentBlock);
    out.Write(std::span(A2tHeaderTemplate).subspan(kOrderListOffset));
  }

  std::array<std::uint8_t, kPatternSize> pattern{};
  std::size_t row = 0;
  std::uint32_t rowNumber = 0;
  std::size_t patternsWritten = 0;       // no upper limit: a long dump at speed 1 gives hundreds
  std::optional<std::size_t> lastMusic;  // the last pattern with a note or an effect
  WalkChipRows(chips, settings.Speed, settings.LineSkip,
               [&](std::uint16_t, const ChipRowNotes& notes, bool isLast) {
                 if (row == 0) pattern.fill(0);
                 std::uint8_t* cells = pattern.data() + row * kRowSize;
                 for (std::size_t c = 0; c < kChannels; ++c) {
                   cells[c * kCellSize] = c < filled ? MapNote(notes.voice[c]) : kEmptyChannelNote;
                 }
                 if (additions.editRow) {
                   additions.editRow(rowNumber, std::span<std::uint8_t, kRowSize>(cells, kRowSize));
                 }
                 ++rowNumber;
                 if (++row == kRows || isLast) {
                   if (additions.loopAfterMusic && HoldsMusic(pattern)) lastMusic = patternsWritten;
                   out.Write(pattern);
                   ++patternsWritten;
                   row = 0;
                 }
               });

  // Fillers up to the 64 patterns that the header describes.
  pattern.fill(0);
  for (; patternsWritten < kMinPatterns; ++patternsWritten) out.Write(pattern);

  const std::size_t orderListAt = kOrderListOffset - kBlock0Size + block0Size;
  if (lastMusic && *lastMusic + 1 < kMinPatterns) {
    std::array<std::uint8_t, kOrderListSize> order{};
    std::copy_n(A2tHeaderTemplate.begin() + kOrderListOffset, kOrderListSize, order.begin());
    std::fill(order.begin() + static_cast<std::ptrdiff_t>(*lastMusic + 1), order.end(),
              kOrderListEnd);
    out.Seek(orderListAt);
    out.Write(order);
  }

  // The checksum covers blocks 0 to 5 as written, then the six length fields.
  const std::size_t checksummed = kChecksummedSize - kBlock0Size + block0Size;
  std::vector<std::uint8_t> readBack(checksummed);
  out.Seek(0);
  out.Read(readBack);
  std::uint32_t crc = 0xFFFFFFFFu;
  crc = CrcUpdate(crcTable, readBack.data() + kBlock0Offset,
                  static_cast<std::uint32_t>(checksummed - kBlock0Offset), crc);
  crc = CrcUpdate(crcTable, readBack.data() + kLengthsOffset,
                  static_cast<std::uint32_t>(2 * kBlockCount), crc);

  std::array<std::uint8_t, 4> crcBytes{};
  PutLe32(crcBytes, 0, crc);
  out.Seek(kChecksumOffset);
  out.Write(crcBytes);
  out.Seek(kSpeedOffset);
  const std::uint8_t speed[1] = {settings.Speed};
  out.Write(speed);
  out.Close();
}

void WriteA2tFile(const std::string& path, const DumpStore& store, ConversionSettings settings,
                  const CrcTableType& crcTable) {
  FileStream file(path);
  WriteA2tModule(file, store, settings, crcTable);
}

}  // namespace tovarel::a2t
