// SPDX-License-Identifier: MIT
#include "siddump/table.h"

#include <cstring>

#include "common/table_layout.h"
#include "siddump/gate_watch.h"
#include "siddump/vic.h"

namespace siddump {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

constexpr std::string_view kHeading =
    "| Frame | Freq Note/Abs WF ADSR Pul | Freq Note/Abs WF ADSR Pul "
    "| Freq Note/Abs WF ADSR Pul | FCut RC Typ V |";
constexpr std::string_view kRule =
    "+-------+---------------------------+---------------------------"
    "+---------------------------+---------------+";
constexpr std::string_view kCyclesHeading = " Cycl RL RB |";
constexpr std::string_view kCyclesRule = "------------+";
static_assert(kHeading.size() == kLineWidth && kRule.size() == kLineWidth);
static_assert(kCyclesHeading.size() == kCyclesWidth && kCyclesRule.size() == kCyclesWidth);

constexpr const char* kFilterTypes[8] = {"Off", "Low", "Bnd", "L+B", "Hi ", "L+H", "B+H", "LBH"};

// A line's part after the frame column as it reads when nothing changed: three voice blocks
// and the filter fields, all dots. A line starts as a copy of it, and only the fields that are
// shown are written over it, at their fixed places.
constexpr std::string_view kVoiceDots = "....  ... ..  .. .... ... | ";
constexpr std::string_view kFilterDots = ".... .. ... . ";
namespace layout = tovarel::table_layout;
constexpr std::size_t kVoiceWidth = layout::kVoiceWidth;
constexpr std::size_t kBodyWidth = layout::kLineWidth - layout::kFirstVoice - 1;  // to the last '|'
static_assert(kVoiceDots.size() == kVoiceWidth && kFilterDots.size() == kBodyWidth - 84);
constexpr std::array<char, kBodyWidth> kBodyDots = [] {
  std::array<char, kBodyWidth> body{};
  for (std::size_t v = 0; v < 3; ++v) kVoiceDots.copy(body.data() + v * kVoiceWidth, kVoiceWidth);
  kFilterDots.copy(body.data() + 3 * kVoiceWidth, kFilterDots.size());
  return body;
}();
// Places within a voice block and within the filter fields.
constexpr std::size_t kFreqAt = layout::kFrequency, kNoteAt = layout::kNoteOpen,
                      kControlAt = layout::kControl, kAdsrAt = layout::kAttackDecay,
                      kPulseAt = layout::kPulse;
static_assert(kBodyWidth == 3 * kVoiceWidth + 14);
constexpr std::size_t kCutoffAt = 0, kResonanceAt = 5, kTypeAt = 8, kVolumeAt = 12;

// Two upper-case hex digits for every byte value.
constexpr std::array<std::array<char, 2>, 256> kHexPairs = [] {
  std::array<std::array<char, 2>, 256> pairs{};
  for (std::size_t i = 0; i < 256; ++i) pairs[i] = {kHexDigits[i >> 4], kHexDigits[i & 15]};
  return pairs;
}();

void Hex2At(char* p, unsigned v) { std::memcpy(p, kHexPairs[v & 0xFF].data(), 2); }
void Hex3At(char* p, unsigned v) {
  p[0] = kHexDigits[(v >> 8) & 15];
  Hex2At(p + 1, v);
}
void Hex4At(char* p, unsigned v) {
  Hex2At(p, v >> 8);
  Hex2At(p + 2, v);
}

char* Put(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

// `digits` upper-case hex digits of v, more if v needs them (as printf's %0NX).
char* Hex(char* p, std::uint32_t v, int digits) {
  int n = digits;
  while (n < 8 && (v >> (4 * n)) != 0) ++n;
  for (int i = n - 1; i >= 0; --i) *p++ = kHexDigits[(v >> (4 * i)) & 15];
  return p;
}

// Decimal, right-aligned in `width` (as printf's %Nu).
char* Dec(char* p, std::uint64_t v, int width, char pad = ' ') {
  char tmp[20];
  int n = 0;
  do {
    tmp[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  for (int i = n; i < width; ++i) *p++ = pad;
  while (n > 0) *p++ = tmp[--n];
  return p;
}

}  // namespace

TablePrinter::TablePrinter(const Options& options, const NoteTable& notes, Writer& out)
    : notes_(notes),
      out_(out),
      low_res_(options.low_res),
      time_column_(options.time_column),
      cycles_column_(options.cycles_column),
      sticky_(options.old_note_factor < 1 ? 1 : options.old_note_factor),
      spacing_{options.spacing[0], options.spacing[1]},
      pattern_spacing_(options.pattern_spacing),
      spacing_now_(options.spacing[0]) {}

void TablePrinter::Headings() {
  char* const start = out_.Line();
  char* p = Put(start, kHeading);
  if (cycles_column_) p = Put(p, kCyclesHeading);
  *p++ = '\n';
  p = Put(p, kRule);
  if (cycles_column_) p = Put(p, kCyclesRule);
  *p++ = '\n';
  out_.Commit(static_cast<std::size_t>(p - start));
}

void TablePrinter::Separator(char fill) {
  // Separators keep the table's 109 characters, even with the cycles column.
  char* const start = out_.Line();
  char* p = Put(start, kRule);
  if (fill != '-') {
    for (char* c = start; c != p; ++c) {
      if (*c == '-') *c = fill;
    }
  }
  *p++ = '\n';
  out_.Commit(static_cast<std::size_t>(p - start));
}

inline void TablePrinter::Voice(char* block, int v, const SidRegisters::Voice& now, bool first,
                                bool gate_on_within) {
  VoiceState& last = printed_[static_cast<std::size_t>(v)];
  const SidRegisters::Voice& prev = previous_[static_cast<std::size_t>(v)];
  int& note = note_[static_cast<std::size_t>(v)];
  bool new_note = false;
  if (first || last.note == kReset || now.freq != last.regs.freq) {
    Hex4At(block + kFreqAt, now.freq);
    // The nine characters of the note column; the dots' " ... .. " stands for no note.
    char* const n = block + kNoteAt;
    if (now.control >= 0x10) {
      // Without the sticky factor the remembered note plays no part, and the table is
      // searched by halving.
      note = sticky_ == 1 ? NearestNoteSorted(notes_, now.freq)
                          : NearestNote(notes_, now.freq, last.note, sticky_);
      if (note != last.note) {
        // " C-4 B0  " after a reset, "(C-4 B0) " otherwise.
        const bool after_reset = last.note == kReset;
        new_note = after_reset && low_res_;
        n[0] = after_reset ? ' ' : '(';
        std::memcpy(n + 1, kNoteNames[static_cast<std::size_t>(note % 12)], 2);
        n[3] = static_cast<char>('0' + note / 12);
        Hex2At(n + 5, 0x80u + static_cast<unsigned>(note));
        n[7] = after_reset ? ' ' : ')';
      } else if (const int delta = int{now.freq} - int{prev.freq}; delta != 0) {
        // "(+ 0010) "
        n[0] = '(';
        n[1] = delta > 0 ? '+' : '-';
        n[2] = ' ';
        Hex4At(n + 3, static_cast<unsigned>(delta > 0 ? delta : -delta));
        n[7] = ')';
      }
    }
  }
  const bool all = first || new_note;
  if (all || gate_on_within || now.control != last.regs.control) {
    Hex2At(block + kControlAt, now.control);
  }
  if (all || now.adsr != last.regs.adsr) Hex4At(block + kAdsrAt, now.adsr);
  if (all || now.pulse != last.regs.pulse) Hex3At(block + kPulseAt, now.pulse);
  last = {now, note};
}

void TablePrinter::CountUp() {
  for (std::size_t i = kNumberWidth; i-- > 0;) {
    char& digit = number_[i];
    if (digit == '9') {
      digit = '0';
      continue;
    }
    digit = digit == ' ' ? '1' : static_cast<char>(digit + 1);
    if (kNumberWidth - i > number_digits_) number_digits_ = kNumberWidth - i;
    return;
  }
}

void TablePrinter::Frame(const SidRegisters& regs, std::uint32_t cycles, unsigned gate_ons) {
  // A gate-on (gate set on a sounding waveform after a frame with the gate clear or no
  // waveform) resets the remembered note, so that the next note shows as a new one even when
  // it repeats the last. In low-resolution mode the reset waits for the next printed line.
  for (std::size_t v = 0; v < 3; ++v) {
    if (IsGateOn(previous_[v].control, regs.voice[v].control)) printed_[v].note = kReset;
    if ((gate_ons >> v) & 1) printed_[v].note = kReset;
  }

  const bool shown = !low_res_ || spacing_now_ == 0 || index_ % spacing_now_ == 0;
  if (shown) {
    const bool first = index_ == 0;
    char* const start = out_.Line();
    char* p = start;
    if (time_column_) {
      *p++ = '|';
      p = Dec(p, index_ / 3000, 1);
      *p++ = ':';
      p = Dec(p, index_ / 50 % 60, 2, '0');
      *p++ = '.';
      p = Dec(p, index_ % 50, 2, '0');
      p = Put(p, "| ");
    } else {
      p = Put(p, "| ");
      const std::size_t width = number_digits_ > 5 ? number_digits_ : 5;
      p = Put(p, std::string_view(number_.data() + kNumberWidth - width, width));
      p = Put(p, " | ");
    }
    char* const body = p;
    std::memcpy(body, kBodyDots.data(), kBodyWidth);
    for (int v = 0; v < 3; ++v) {
      Voice(body + static_cast<std::size_t>(v) * kVoiceWidth, v,
            regs.voice[static_cast<std::size_t>(v)], first, ((gate_ons >> v) & 1) != 0);
    }

    char* const filter = body + 3 * kVoiceWidth;
    const SidRegisters& f = printed_filter_;
    if (first || regs.cutoff != f.cutoff) Hex4At(filter + kCutoffAt, regs.cutoff);
    if (first || regs.resonance != f.resonance) Hex2At(filter + kResonanceAt, regs.resonance);
    if (first || (regs.mode & 0x70) != (f.mode & 0x70)) {
      std::memcpy(filter + kTypeAt, kFilterTypes[(regs.mode >> 4) & 7], 3);
    }
    if (first || (regs.mode & 0x0F) != (f.mode & 0x0F))
      filter[kVolumeAt] = kHexDigits[regs.mode & 15];
    p = body + kBodyWidth;
    if (cycles_column_) {
      // Raster lines of a PAL C64, and the same with a bad line (40 cycles lost) every 8 lines,
      // as the column has always counted them.
      constexpr std::uint32_t kLine = kLineCycles, kBadLineLoss = 40, kEight = 8 * kLine;
      p = Put(p, "| ");
      p = Dec(p, cycles, 4);
      *p++ = ' ';
      p = Hex(p, (cycles + kLine - 1) / kLine, 2);
      *p++ = ' ';
      p = Hex(p, ((cycles + kEight - 1) / kEight * kBadLineLoss + cycles + kLine - 1) / kLine, 2);
      *p++ = ' ';
    }
    p = Put(p, "|\n");
    out_.Commit(static_cast<std::size_t>(p - start));

    printed_filter_ = regs;
  }
  previous_ = regs.voice;
  ++index_;
  CountUp();

  if (spacing_now_ == 0) return;
  if (++since_separator_ < spacing_now_) return;
  since_separator_ = 0;
  which_spacing_ ^= 1;
  spacing_now_ = spacing_[which_spacing_];
  if (pattern_spacing_ != 0 && ++separators_ >= pattern_spacing_) {
    separators_ = 0;
    Separator('=');
  } else if (!low_res_) {
    Separator('-');
  }
}

}  // namespace siddump
