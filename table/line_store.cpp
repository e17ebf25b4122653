// SPDX-License-Identifier: MIT
#include "table/line_store.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "common/io_error.h"
#include "common/table_layout.h"

namespace tovarel {

namespace {

// Per character: its hex digit's value (either case), or 0xFF.
constexpr std::array<std::uint8_t, 256> kHexValue = [] {
  std::array<std::uint8_t, 256> t{};
  t.fill(0xFF);
  for (int c = '0'; c <= '9'; ++c)
    t[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) {
    t[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'A' + 10);
    t[static_cast<std::size_t>(c - 'A' + 'a')] = static_cast<std::uint8_t>(c - 'A' + 10);
  }
  return t;
}();

std::uint8_t HexOf(char c) { return kHexValue[static_cast<unsigned char>(c)]; }
bool IsHex(char c) { return HexOf(c) != 0xFF; }
// The note rule reads any other character as 8.
std::uint8_t DigitValue(char c) { return IsHex(c) ? HexOf(c) : 8; }

std::uint8_t Semitone(char c) {
  switch (c) {
    case 'C':
    case 'c':
      return 0;
    case 'D':
    case 'd':
      return 2;
    case 'E':
    case 'e':
      return 4;
    case 'F':
    case 'f':
      return 5;
    case 'G':
    case 'g':
      return 7;
    case 'A':
    case 'a':
      return 9;
    case 'B':
    case 'b':
      return 11;
    default:
      return 127;
  }
}

// Voice `voice`'s cells of a stored line (`length` characters; blanks past them).
VoiceCells ParseVoice(const char* chars, std::size_t length, std::size_t voice) {
  namespace layout = table_layout;
  const auto at = [&](std::size_t field, std::size_t k = 0) {
    const std::size_t i = layout::VoiceField(voice, field) + k;
    return i < length ? chars[i] : ' ';
  };
  // A hex field of `digits` characters: its value where every one is a hex digit.
  const auto hex = [&](std::size_t field, int digits, std::uint16_t& value) {
    std::uint16_t v = 0;
    for (int k = 0; k < digits; ++k) {
      const std::uint8_t digit = HexOf(at(field, static_cast<std::size_t>(k)));
      if (digit == 0xFF) return false;
      v = static_cast<std::uint16_t>(v << 4 | digit);
    }
    value = v;
    return true;
  };
  VoiceCells cells;
  cells.controlHigh = DigitValue(at(layout::kControl));
  cells.controlLow = DigitValue(at(layout::kControl, 1));
  std::uint16_t v = 0;
  if (hex(layout::kControl, 2, v)) {
    cells.control = static_cast<std::uint8_t>(v);
    cells.flags |= VoiceCells::kControlShown;
  }
  if (hex(layout::kAttackDecay, 2, v)) {
    cells.attackDecay = static_cast<std::uint8_t>(v);
    cells.flags |= VoiceCells::kAttackDecayShown;
  }
  if (hex(layout::kSustainRelease, 2, v)) {
    cells.sustainRelease = static_cast<std::uint8_t>(v);
    cells.flags |= VoiceCells::kSustainReleaseShown;
  }
  if (hex(layout::kPulse, 3, cells.pulse)) cells.flags |= VoiceCells::kPulseShown;
  if (hex(layout::kFrequency, 4, cells.frequency)) cells.flags |= VoiceCells::kFrequencyShown;
  if (IsHex(at(layout::kFrequency))) cells.flags |= VoiceCells::kFrequencyDigit;
  if (at(layout::kNoteOpen) == '(') cells.flags |= VoiceCells::kNoteHeld;
  if (at(layout::kNoteOpen) == ' ') cells.flags |= VoiceCells::kNoteBlankBefore;
  unsigned n = Semitone(at(layout::kNoteLetter));
  if (n < 127) {
    if (at(layout::kNoteSharp) == '#') ++n;
    n += 12u * DigitValue(at(layout::kNoteOctave));
  }
  cells.note = static_cast<std::uint8_t>(n);  // at most 11 + 1 + 12 * 15 = 192
  return cells;
}

}  // namespace

const VoiceCells DumpStore::kBlankVoice = ParseVoice("", 0, 0);

// DumpSlot is an aggregate: the allocation itself creates the slots, unconstructed.
static_assert(std::is_aggregate_v<DumpSlot> && std::is_trivially_destructible_v<DumpSlot>);
DumpStore::DumpStore()
    : DumpLines(static_cast<DumpSlot*>(::operator new(sizeof(DumpSlot) * kDumpSlotCount))) {}

std::string_view DumpStore::Line(std::size_t slot) const {
  if (slot >= DumpLineCount) return {};
  const DumpSlot& s = DumpLines[slot];
  return {s.chars.data(), s.length};
}

char DumpStore::CharAt(std::size_t slot, std::size_t position) const {
  if (slot >= DumpLineCount || position == 0) return ' ';
  const DumpSlot& s = DumpLines[slot];
  return position <= s.length ? s.chars[position - 1] : ' ';
}

bool DumpStore::Append(std::string_view line) {
  if (DumpLineCount >= kDumpSlotCount) return false;
  DumpSlot& s = DumpLines[DumpLineCount];
  const std::size_t n = std::min(line.size(), kDumpLineWidth);
  std::copy_n(line.data(), n, s.chars.data());
  s.length = static_cast<std::uint8_t>(n);
  for (std::size_t v = 0; v < s.voices.size(); ++v) s.voices[v] = ParseVoice(s.chars.data(), n, v);
  ++DumpLineCount;
  return true;
}

DumpTableParser::DumpTableParser(DumpStore& store) : store_(store) {}

void DumpTableParser::StartTable() {
  if (!started_) store_.Clear();
  started_ = true;
}

namespace {

// A separator line of the dump program's -n option, drawn like the second heading line
// ("+-------+---...+", with '=' for -p): no frame, so it takes no slot of the table.
bool IsSeparatorLine(std::string_view line) {
  return line.size() >= 2 && line[0] == '+' && (line[1] == '-' || line[1] == '=') &&
         line.find_first_not_of("+-=") == std::string_view::npos;
}

}  // namespace

void DumpTableParser::EndLine() {
  const std::string_view line(line_.data(), length_);
  if (dropped_ < kDroppedLines) {
    if (++dropped_ == kDroppedLines) StartTable();
  } else if (ruleSeen_ && IsSeparatorLine(line)) {
    // Skipped: every slot after the headings is a frame, so rows stay whole frames apart.
  } else if (!store_.Append(line)) {
    done_ = true;  // the store is full: a longer table keeps its first 45,001 lines
  } else if (!line.empty() && line[0] == '+') {
    ruleSeen_ = true;  // the second heading line, below the warnings an older program printed
  }
  inLine_ = false;
  length_ = 0;
}

void DumpTableParser::AddToLine(const char* chars, std::size_t count) {
  // Any character starts a line, even a CR, which is never stored.
  if (count > 0) inLine_ = true;
  if (std::memchr(chars, '\r', count) == nullptr) {
    const std::size_t n = std::min(count, kDumpLineWidth - length_);
    std::memcpy(line_.data() + length_, chars, n);
    length_ += n;
    return;
  }
  for (std::size_t i = 0; i < count && length_ < kDumpLineWidth; ++i) {
    if (chars[i] != '\r') line_[length_++] = chars[i];
  }
}

void DumpTableParser::Feed(std::string_view bytes) {
  if (done_) return;
  // Ctrl-Z ends the file where it stands: nothing after it is read.
  const void* ctrlZ = std::memchr(bytes.data(), kCtrlZ, bytes.size());
  if (ctrlZ != nullptr) bytes = bytes.substr(0, static_cast<const char*>(ctrlZ) - bytes.data());
  while (!bytes.empty() && !done_) {
    const void* lf = std::memchr(bytes.data(), '\n', bytes.size());
    if (lf == nullptr) {
      AddToLine(bytes.data(), bytes.size());
      break;
    }
    const std::size_t length =
        static_cast<std::size_t>(static_cast<const char*>(lf) - bytes.data());
    AddToLine(bytes.data(), length);
    EndLine();
    bytes.remove_prefix(length + 1);
  }
  if (ctrlZ != nullptr) {
    Finish();
    done_ = true;
  }
}

void DumpTableParser::Finish() {
  if (inLine_ && !done_) EndLine();
  StartTable();  // fewer than five lines: an empty table
}

void LoadDumpTableFromBytes(std::string_view bytes, DumpStore& store) {
  DumpTableParser parser(store);
  parser.Feed(bytes);
  parser.Finish();
}

void LoadDumpTable(const std::string& path, DumpStore& store) {
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw IoError::FromErrno(texts::kIoOpen, path, texts::kIoShortRead);

  // The store starts afresh once the five preamble lines are read: a read failure before
  // that keeps the earlier table, one after it leaves the lines read until then.
  DumpTableParser parser(store);
  char buffer[1 << 16];
  while (!parser.Done()) {
    errno = 0;
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
    if (got > 0) parser.Feed({buffer, got});
    if (got < sizeof buffer) {
      if (std::ferror(file)) {
        IoError error = IoError::FromErrno(texts::kIoRead, path, texts::kIoShortRead);
        std::fclose(file);
        throw error;
      }
      break;  // end of file
    }
  }
  parser.Finish();
  errno = 0;
  if (std::fclose(file) != 0) throw IoError::FromErrno(texts::kIoClose, path, "");
}

}  // namespace tovarel
