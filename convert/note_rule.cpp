// SPDX-License-Identifier: MIT
#include "convert/note_rule.h"

namespace tovarel {

namespace {

char UpperCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::size_t VoiceOf(std::size_t d) { return d / kVoiceColumnWidth; }

bool VoiceCounts(const DumpStore& store, std::size_t line, std::size_t d) {
  const VoiceCells& cells = store.Voice(line, VoiceOf(d));
  return (cells.controlLow & 0x1) != 0 && (cells.controlHigh & 0x8) == 0;
}

}  // namespace

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool ReadHexField(const DumpStore& store, std::size_t line, std::size_t pos, int digits,
                  std::uint16_t& value) {
  std::uint16_t v = 0;
  for (int i = 0; i < digits; ++i) {
    const char c = store.CharAt(line, pos + static_cast<std::size_t>(i));
    if (!IsHexDigit(c)) return false;
    v = static_cast<std::uint16_t>(v << 4 | HexDigitValue(c));
  }
  value = v;
  return true;
}

bool ShowsNoteBare(const DumpStore& store, std::size_t line, std::size_t d) {
  const VoiceCells& cells = store.Voice(line, VoiceOf(d));
  return cells.note != kNoNote && cells.Shown(VoiceCells::kFrequencyDigit) &&
         cells.Shown(VoiceCells::kNoteBlankBefore);
}

bool IsTableGateOn(const DumpStore& store, std::size_t line, std::size_t d, std::uint8_t before,
                   std::uint8_t now, bool shown) {
  constexpr std::uint8_t kGate = 0x01, kWaveformLow = 0x10;
  const bool opens = (now & kGate) != 0 && now >= kWaveformLow;
  const bool reset = (before & kGate) == 0 || before < kWaveformLow;
  return shown && opens && (reset || ShowsNoteBare(store, line, d));
}

std::uint8_t HexDigitValue(char c) {
  c = UpperCase(c);
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  return 8;
}

std::uint8_t NoteSemitone(char c) {
  switch (UpperCase(c)) {
    case 'C':
      return 0;
    case 'D':
      return 2;
    case 'E':
      return 4;
    case 'F':
      return 5;
    case 'G':
      return 7;
    case 'A':
      return 9;
    case 'B':
      return 11;
    default:
      return kNoNote;
  }
}

bool IsNoteEvent(const DumpStore& store, std::size_t line, int voice) {
  return VoiceCounts(store, line, kVoiceColumnWidth * static_cast<std::size_t>(voice));
}

std::uint8_t FindVoiceNote(const DumpStore& store, std::uint16_t firstLine, int voice,
                           std::uint8_t speed) {
  const std::size_t d = kVoiceColumnWidth * static_cast<std::size_t>(voice);
  // The row's first line decides whether the voice starts a note in this row at all; only
  // its gate bit is tested here, not the noise bit.
  if ((store.Voice(firstLine, VoiceOf(d)).controlLow & 0x1) == 0) return kNoNote;
  // The earliest counting line of the window gives the note, even one without a note letter.
  for (std::size_t line = firstLine; line < std::size_t{firstLine} + speed; ++line) {
    if (VoiceCounts(store, line, d)) return store.Voice(line, VoiceOf(d)).note;
  }
  return kNoNote;
}

std::uint32_t RowCount(std::uint16_t dumpLineCount, std::uint8_t speed, std::uint8_t lineSkip) {
  const std::uint32_t first = lineSkip + std::uint32_t{kHeadingLines};
  if (dumpLineCount <= first || speed == 0) return 0;
  return (dumpLineCount - first + speed - 1u) / speed;
}

}  // namespace tovarel
