// SPDX-License-Identifier: MIT
// The printing rules on frames of made-up register values.
#include "siddump/table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <utility>
#include <vector>

#include "siddump/stream_output.h"
#include "tiny_tune.h"

namespace siddump {
namespace {

struct V {
  std::uint16_t freq;
  std::uint8_t control;
  std::uint16_t adsr = 0x09A0;
  std::uint16_t pulse = 0x800;
};

SidRegisters Regs(V v1, std::uint8_t mode = 0x1F) {
  SidRegisters r;
  r.voice[0] = {v1.freq, v1.pulse, v1.control, v1.adsr};
  r.mode = mode;
  return r;
}

// Voice 1's 28 characters of each table line, after the two headings.
std::vector<std::string> Voice1(const Options& o, const std::vector<SidRegisters>& frames) {
  std::ostringstream out;
  {
    StreamOutput stream(out);
    Writer w(stream);
    TablePrinter t(o, BuiltInNotes(), w);
    t.Headings();
    for (const SidRegisters& f : frames) t.Frame(f, 0);
    w.Flush();
  }
  std::vector<std::string> lines = test::Lines(out.str());
  std::vector<std::string> blocks;
  for (std::size_t i = 2; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].size(), kLineWidth) << lines[i];
    blocks.push_back(lines[i][0] == '|' ? lines[i].substr(10, 28) : lines[i]);
  }
  return blocks;
}

TEST(Table, NoteForms) {
  const std::vector<std::string> got =
      Voice1(Options{}, {
                            Regs({0x1168, 0x41}),  // first line: all shown, gate-on → bare note
                            Regs({0x1178, 0x41}),  // same note, higher: slide up
                            Regs({0x1168, 0x41}),  // slide down
                            Regs({0x1168, 0x41}),  // nothing changed
                            Regs({0x1D46, 0x41}),  // another note, gate held: in parentheses
                            Regs({0x1D46, 0x40}),  // gate off: only the control byte
                            Regs({0x1D46, 0x41}),  // gate on again, same note and frequency
                            Regs({0x2000, 0x01}),  // no waveform: no note
                            Regs({0x1168, 0x08, 0x09A1, 0x123}),
                        });
  const std::vector<std::string> want = {
      "1168  C-4 B0  41 09A0 800 | ",  //
      "1178 (+ 0010) .. .... ... | ",  //
      "1168 (- 0010) .. .... ... | ",  //
      "....  ... ..  .. .... ... | ",  //
      "1D46 (A-4 B9) .. .... ... | ",  //
      "....  ... ..  40 .... ... | ",  //
      "1D46  A-4 B9  41 .... ... | ",  // the gate-on reset the remembered note
      "2000  ... ..  01 .... ... | ",  //
      "1168  ... ..  08 09A1 123 | ",
  };
  EXPECT_EQ(got, want);
}

TEST(Table, NearestNoteAndStickyFactor) {
  // $1168 is C-4 and $1271 C#4: $11EC lies 132 above C-4, $11ED 132 below C#4.
  const NoteTable& n = BuiltInNotes();
  EXPECT_EQ(NearestNote(n, 0x11ED, 0, 1), 49);
  EXPECT_EQ(NearestNote(n, 0x11EC, 0, 1), 48);
  // A tie goes to the lower note: entries 0, 2, 4 of a table calibrated to 1 at C-0.
  const NoteTable low = CalibratedNotes(4, 24);  // 1 1 1 1 1 1 1 1 1 1 1 1 2 ...
  EXPECT_EQ(low[0], 1);
  EXPECT_EQ(NearestNote(low, 1, 0, 1), 0);
  EXPECT_EQ(NearestNote(n, 0x11FF, 48, 1), 49);
  EXPECT_EQ(NearestNote(n, 0x11FF, 48, 2), 48);  // C-4 remembered: its distance halves
  EXPECT_EQ(NearestNote(n, 0, 0, 1), 0);
  EXPECT_EQ(NearestNote(n, 0xFFFF, 0, 1), 95);
}

// The search by halving against the full scan, for every frequency: on the built-in table, a
// table of repeated small values (ties among equal entries), one capped at $FFFF (a run of equal
// entries at the top) and an ordinary recalibration.
TEST(Table, SortedSearchFindsTheScansNote) {
  const std::vector<std::pair<const char*, NoteTable>> tables = {
      {"built-in", BuiltInNotes()},
      {"calibrated to 1 at C-2", CalibratedNotes(1, 24)},
      {"calibrated to $9000 at C-4", CalibratedNotes(0x9000, 48)},
      {"calibrated to $10C4 at C-4", CalibratedNotes(0x10C4, 48)},
  };
  for (const auto& [name, table] : tables) {
    for (unsigned freq = 0; freq <= 0xFFFF; ++freq) {
      const auto f = static_cast<std::uint16_t>(freq);
      ASSERT_EQ(NearestNoteSorted(table, f), NearestNote(table, f, 0, 1))
          << name << ", frequency " << freq;
    }
  }
}

// Every calibration note and a spread of calibration frequencies against the rule itself:
// entry i = floor(freq * 2^((i - note) / 12)), capped at $FFFF.
TEST(Table, RecalibrationFollowsTheRuleForEveryNote) {
  for (const std::uint32_t freq : {0x0001u, 0x0117u, 0x10C4u, 0x1168u, 0x1D45u, 0x9000u, 0xFFFFu}) {
    for (std::uint32_t note = 0; note < kNoteCount; ++note) {
      const NoteTable t = CalibratedNotes(freq, note);
      for (int i = 0; i < kNoteCount; ++i) {
        const double f = std::floor(static_cast<double>(freq) *
                                    std::pow(2.0, (i - static_cast<int>(note)) / 12.0));
        const auto want = static_cast<std::uint16_t>(f > 65535.0 ? 65535.0 : f);
        ASSERT_EQ(t[static_cast<std::size_t>(i)], want)
            << "frequency " << freq << ", note " << note << ", entry " << i;
      }
    }
  }
}

TEST(Table, Recalibration) {
  const NoteTable t = CalibratedNotes(0x1000, 48);
  EXPECT_EQ(t[48], 0x1000);
  EXPECT_EQ(t[60], 0x2000);
  EXPECT_EQ(t[36], 0x0800);
  EXPECT_EQ(t[49], 0x10F3);  // floor(4096 * 2^(1/12)) = 4339
  // Entries above $FFFF are capped rather than wrapped.
  const NoteTable high = CalibratedNotes(0x9000, 48);
  EXPECT_EQ(high[95], 0xFFFF);
  EXPECT_EQ(high[58], 0xFFFF);  // $9000 * 2^(10/12) = $10094
  EXPECT_EQ(high[57], 0xF22D);
}

TEST(Table, LowResolutionShowsEveryNthFrameAgainstLastPrinted) {
  Options o;
  o.low_res = true;
  o.spacing[0] = o.spacing[1] = 2;
  const std::vector<std::string> got =
      Voice1(o, {
                    Regs({0x1168, 0x41}),                 // shown
                    Regs({0x1168, 0x40}),                 // hidden: gate off
                    Regs({0x1168, 0x41, 0x1111, 0x800}),  // shown: the hidden gate-on's new note
                    Regs({0x1D46, 0x41}),                 // hidden
                    Regs({0x1D46, 0x41}),                 // shown: frequency differs from line 2
                });
  const std::vector<std::string> want = {
      "1168  C-4 B0  41 09A0 800 | ",
      // A new note after a reset shows control, ADSR and pulse even where they did not change.
      "1168  C-4 B0  41 1111 800 | ",
      "1D46 (A-4 B9) .. 09A0 ... | ",
  };
  EXPECT_EQ(got, want);
}

TEST(Table, SeparatorsAlternateAndPatternLinesUseEquals) {
  Options o;
  o.spacing[0] = 2;
  o.spacing[1] = 1;
  o.pattern_spacing = 2;
  const std::vector<SidRegisters> frames(6, Regs({0x1168, 0x41}));
  const std::vector<std::string> got = Voice1(o, frames);
  ASSERT_EQ(got.size(), 10u);
  EXPECT_EQ(got[2].substr(0, 9), "+-------+");  // after 2 frames
  EXPECT_EQ(got[4].substr(0, 9), "+=======+");  // after 1 more: the second separator
  EXPECT_EQ(got[7].substr(0, 9), "+-------+");  // after 2 more
  EXPECT_EQ(got[9].substr(0, 9), "+=======+");  // after 1 more
}

TEST(Table, FilterTimeAndCyclesColumns) {
  Options o;
  o.time_column = true;
  o.cycles_column = true;
  std::ostringstream out;
  {
    StreamOutput stream(out);
    Writer w(stream);
    TablePrinter t(o, BuiltInNotes(), w);
    t.Headings();
    std::array<std::uint8_t, 65536> mem{};
    mem[0xD415] = 0xFD;  // only the low three bits exist: 5 * 32 = $A0
    mem[0xD416] = 0x12;
    mem[0xD417] = 0xF1;
    mem[0xD418] = 0x3F;
    const SidRegisters regs = ReadSid(mem);
    EXPECT_EQ(regs.cutoff, 0x12A0);
    for (int frame = 0; frame < 3001; ++frame) t.Frame(regs, frame == 3000 ? 20000 : 1259);
    w.Flush();
  }
  const std::vector<std::string> lines = test::Lines(out.str());
  ASSERT_EQ(lines.size(), 3003u);
  EXPECT_EQ(lines[0].size(), kLineWidth + kCyclesWidth);
  EXPECT_EQ(lines[0].substr(94), "FCut RC Typ V | Cycl RL RB |");
  EXPECT_EQ(lines[1].substr(94), "--------------+------------+");
  EXPECT_EQ(lines[2].substr(0, 10), "|0:00.00| ");
  EXPECT_EQ(lines[2].substr(94), "12A0 F1 L+B F | 1259 14 16 |");
  EXPECT_EQ(lines[3].substr(94), ".... .. ... . | 1259 14 16 |");
  // Frame 3000 is one minute in; 20000 cycles are 318 lines, 343 with bad lines.
  EXPECT_EQ(lines[3002].substr(0, 10), "|1:00.00| ");
  EXPECT_EQ(lines[3002].substr(94), ".... .. ... . | 20000 13E 157 |");
}

}  // namespace
}  // namespace siddump
