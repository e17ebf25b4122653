// SPDX-License-Identifier: MIT
#include "siddump/table.h"

#include <cstring>

#include "siddump/gate_watch.h"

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

char* Note(char* p, int note) {
  p = Put(p, kNoteNames[static_cast<std::size_t>(note % 12)]);
  *p++ = static_cast<char>('0' + note / 12);
  *p++ = ' ';
  return Hex(p, 0x80u + static_cast<unsigned>(note), 2);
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

char* TablePrinter::Voice(char* p, int v, const SidRegisters::Voice& now, bool first,
                          bool gate_on_within) {
  VoiceState& last = printed_[static_cast<std::size_t>(v)];
  const SidRegisters::Voice& prev = previous_[static_cast<std::size_t>(v)];
  int& note = note_[static_cast<std::size_t>(v)];
  bool new_note = false;
  if (first || last.note == kReset || now.freq != last.regs.freq) {
    p = Hex(p, now.freq, 4);
    *p++ = ' ';
    if (now.control >= 0x10) {
      // Without the sticky factor the remembered note plays no part, and the table is
      // searched by halving.
      note = sticky_ == 1 ? NearestNoteSorted(notes_, now.freq)
                          : NearestNote(notes_, now.freq, last.note, sticky_);
      if (note != last.note) {
        const bool after_reset = last.note == kReset;
        new_note = after_reset && low_res_;
        *p++ = after_reset ? ' ' : '(';
        p = Note(p, note);
        p = Put(p, after_reset ? "  " : ") ");
      } else {
        const int delta = int{now.freq} - int{prev.freq};
        if (delta != 0) {
          p = Put(p, delta > 0 ? "(+ " : "(- ");
          p = Hex(p, static_cast<std::uint32_t>(delta > 0 ? delta : -delta), 4);
          p = Put(p, ") ");
        } else {
          p = Put(p, " ... ..  ");
        }
      }
    } else {
      p = Put(p, " ... ..  ");
    }
  } else {
    p = Put(p, "....  ... ..  ");
  }
  const bool all = first || new_note;
  if (all || gate_on_within || now.control != last.regs.control) {
    p = Hex(p, now.control, 2);
    *p++ = ' ';
  } else {
    p = Put(p, ".. ");
  }
  if (all || now.adsr != last.regs.adsr) {
    p = Hex(p, now.adsr, 4);
    *p++ = ' ';
  } else {
    p = Put(p, ".... ");
  }
  if (all || now.pulse != last.regs.pulse) {
    p = Hex(p, now.pulse, 3);
    *p++ = ' ';
  } else {
    p = Put(p, "... ");
  }
  return Put(p, "| ");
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
      p = Dec(p, index_, 5);
      p = Put(p, " | ");
    }
    for (int v = 0; v < 3; ++v) {
      p = Voice(p, v, regs.voice[static_cast<std::size_t>(v)], first, ((gate_ons >> v) & 1) != 0);
    }

    const SidRegisters& f = printed_filter_;
    if (first || regs.cutoff != f.cutoff) {
      p = Hex(p, regs.cutoff, 4);
      *p++ = ' ';
    } else {
      p = Put(p, ".... ");
    }
    if (first || regs.resonance != f.resonance) {
      p = Hex(p, regs.resonance, 2);
      *p++ = ' ';
    } else {
      p = Put(p, ".. ");
    }
    if (first || (regs.mode & 0x70) != (f.mode & 0x70)) {
      p = Put(p, kFilterTypes[(regs.mode >> 4) & 7]);
      *p++ = ' ';
    } else {
      p = Put(p, "... ");
    }
    if (first || (regs.mode & 0x0F) != (f.mode & 0x0F)) {
      p = Hex(p, regs.mode & 0x0Fu, 1);
      *p++ = ' ';
    } else {
      p = Put(p, ". ");
    }
    if (cycles_column_) {
      // Raster lines of 63 cycles, and the same with a bad line (40 cycles lost) every 8 lines.
      p = Put(p, "| ");
      p = Dec(p, cycles, 4);
      *p++ = ' ';
      p = Hex(p, (cycles + 62) / 63, 2);
      *p++ = ' ';
      p = Hex(p, ((cycles + 503) / 504 * 40 + cycles + 62) / 63, 2);
      *p++ = ' ';
    }
    p = Put(p, "|\n");
    out_.Commit(static_cast<std::size_t>(p - start));

    for (std::size_t v = 0; v < 3; ++v) printed_[v] = {regs.voice[v], note_[v]};
    printed_filter_ = regs;
  }
  previous_ = regs.voice;
  ++index_;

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
