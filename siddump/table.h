// SPDX-License-Identifier: MIT
// The dump table: one 109-character line per shown frame (122 with the cycles column), fields
// that did not change since the last printed line shown as dots, separator lines after every n
// frames.
//
//   siddump::TablePrinter table(options, notes, writer);
//   table.Headings();
//   for (each frame from the first shown one) table.Frame(siddump::ReadSid(mem), cycles);
#ifndef SIDDUMP_TABLE_H_
#define SIDDUMP_TABLE_H_

#include <array>
#include <cstdint>

#include "common/table_layout.h"
#include "siddump/notes.h"
#include "siddump/options.h"
#include "siddump/sid_registers.h"
#include "siddump/writer.h"

namespace siddump {

inline constexpr std::size_t kLineWidth = tovarel::table_layout::kLineWidth;
inline constexpr std::size_t kCyclesWidth = tovarel::table_layout::kCyclesWidth;

class TablePrinter {
 public:
  TablePrinter(const Options& options, const NoteTable& notes, Writer& out);

  // The two heading lines.
  void Headings();
  // One frame from the first shown one on; `cycles` is the play call's, for the -z column.
  // Bit v of `gate_ons`: voice v had a gate-on within the frame that the registers at its end
  // may not show; the line then treats it as a gate-on (note reset, control byte printed).
  void Frame(const SidRegisters& regs, std::uint32_t cycles, unsigned gate_ons = 0);

 private:
  static constexpr int kReset = -1;  // remembered note after a gate-on

  struct VoiceState {
    SidRegisters::Voice regs;
    int note = 0;  // remembered note, C-0 at the start
  };

  // Writes the fields of voice v that are shown over the dots of its block, and keeps them as
  // the last printed line's. Inlined into Frame: the call itself cost a tenth of the line.
#if defined(__GNUC__)
  [[gnu::always_inline]]
#endif
  void
  Voice(char* block, int v, const SidRegisters::Voice& now, bool first, bool gate_on_within);
  void Separator(char fill);

  const NoteTable& notes_;
  Writer& out_;
  bool low_res_;
  bool time_column_;
  bool cycles_column_;
  std::uint32_t sticky_;
  std::uint32_t spacing_[2];
  std::uint32_t pattern_spacing_;

  std::uint64_t index_ = 0;  // shown frames so far
  // index_ in decimal, right-aligned in spaces, counted up with it: cheaper than dividing it
  // down for every line. kNumberWidth digits hold the largest frame count that -f and -t allow.
  static constexpr std::size_t kNumberWidth = 8;
  std::array<char, kNumberWidth> number_ = {' ', ' ', ' ', ' ', ' ', ' ', ' ', '0'};
  std::size_t number_digits_ = 1;
  void CountUp();
  std::uint32_t spacing_now_;
  int which_spacing_ = 0;
  std::uint32_t since_separator_ = 0;
  std::uint32_t separators_ = 0;  // since the last '=' one

  std::array<VoiceState, 3> printed_{};            // as on the last printed line
  std::array<SidRegisters::Voice, 3> previous_{};  // the previous frame
  std::array<int, 3> note_{};                      // last looked-up note per voice
  SidRegisters printed_filter_{};
};

}  // namespace siddump

#endif  // SIDDUMP_TABLE_H_
