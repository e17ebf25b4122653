// SPDX-License-Identifier: MIT
#include "convert/instruments.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <ostream>
#include <vector>

#include "convert/a2t_parts.h"
#include "convert/a2t_writer.h"
#include "table_fixture.h"

namespace tovarel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One voice on a table line with the fields an instrument is made from; dots where the line
// does not show a field.
struct Voice {
  std::string note = "...";
  std::string control = "..";
  std::string adsr = "....";
  std::string pulse = "...";
};

std::string Line(const Voice& v0, const Voice& v1 = {}, const Voice& v2 = {}) {
  std::string line = testing::TableLine({testing::VoiceCell{v0.note, v0.control},
                                         testing::VoiceCell{v1.note, v1.control},
                                         testing::VoiceCell{v2.note, v2.control}});
  const Voice* voices[] = {&v0, &v1, &v2};
  for (std::size_t v = 0; v < 3; ++v) {
    line.replace(27 + 28 * v, 4, voices[v]->adsr);   // positions 28-31
    line.replace(32 + 28 * v, 3, voices[v]->pulse);  // positions 33-35
  }
  return line;
}

struct Module {
  InstrumentPlan plan;
  Bytes bytes;
};

Module Convert(const std::vector<std::string>& lines, int speed, InstrumentOptions options) {
  DumpStore store;
  testing::LoadLines(lines, store);
  const ConversionSettings settings{static_cast<std::uint8_t>(speed), 0};
  CrcTableType crc;
  BuildCrcTable(crc);
  Module m{PlanInstruments(store, settings, options), {}};
  MemoryStream out;
  a2t::WriteA2tModule(out, store, settings, crc, m.plan.Additions());
  m.bytes = out.bytes();
  return m;
}

std::uint32_t Le32(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// With instruments block 0 is 3,250 bytes, so the order list starts at 3,285 and the
// patterns at 3,413.
constexpr std::size_t kPatternsAt = 3413;
std::uint8_t Cell(const Bytes& m, std::size_t row, std::size_t channel, std::size_t byte,
                  std::size_t patternsAt = kPatternsAt) {
  return m.at(patternsAt + (row / 64) * 2304 + (row % 64) * 36 + channel * 4 + byte);
}

TEST(Instruments, BlockZeroLayoutAndChecksum) {
  const Module m = Convert(
      {
          Line({"C-4", "41", "0900", "800"}),                       // wide pulse: instrument 1
          Line({"...", "40"}), Line({"D-4", "21", "0AA8", "..."}),  // sawtooth: instrument 2
          Line({"...", "20"}), Line({"E-4", "41", "0900", "..."}),  // the first sound again
      },
      1, {.instruments = true});
  const Bytes& b = m.bytes;
  ASSERT_EQ(b.size(), 147632u + 3237u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 15), "_A2tiny_module_");
  const int lengths[] = {3250, 128, 36864, 36864, 36864, 36864};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(b[23 + 2 * i] | b[24 + 2 * i] << 8, lengths[i]) << i;

  // Slot 1: a wide pulse with attack 0, decay 9, sustain 0, release 0. Multipliers 4 and 2
  // (doubled); the carrier's attack rate 11 (2.8 ms against 2 ms), decay rate 6 (614 ms to
  // -48 dB against 750 ms), sustain level 15 (silent), release rate 13 (4.8 ms against 6 ms).
  const Bytes pulse = {0x24, 0x22, 0x1F, 0x00, 0xF0, 0xB6, 0x0D, 0xFD, 0x00, 0x00, 0x0E, 0, 0};
  // Slot 2: sawtooth, decay A (rate 5), sustain A (-3 dB: level 1), release 8 (rate 7).
  const Bytes saw = {0x24, 0x22, 0x1A, 0x00, 0xF0, 0xB5, 0x07, 0x17, 0x01, 0x01, 0x0C, 0, 0};
  EXPECT_EQ(Bytes(b.begin() + 35, b.begin() + 48), pulse);
  EXPECT_EQ(Bytes(b.begin() + 48, b.begin() + 61), saw);
  for (std::size_t i = 61; i < 35 + 3250; ++i) ASSERT_EQ(b[i], 0) << i;
  for (std::size_t i = 0; i < 128; ++i) EXPECT_EQ(b[3285 + i], i < 64 ? i : 0x80) << i;

  EXPECT_EQ(Cell(b, 0, 0, 0), 37);  // C-4
  EXPECT_EQ(Cell(b, 0, 0, 1), 1);
  EXPECT_EQ(Cell(b, 1, 0, 1), 0);
  EXPECT_EQ(Cell(b, 2, 0, 1), 2);
  EXPECT_EQ(Cell(b, 4, 0, 1), 1);
  EXPECT_EQ(Cell(b, 0, 3, 0), 127);

  // The tracker's fold: blocks 0 to 5 by their stored lengths, then the six length fields.
  CrcTableType table;
  BuildCrcTable(table);
  std::uint32_t crc = 0xFFFFFFFFu;
  crc = CrcUpdate(table, &b[35], 3250, crc);
  crc = CrcUpdate(table, &b[3285], 128, crc);
  for (std::size_t block = 0; block < 4; ++block) {
    crc = CrcUpdate(table, &b[kPatternsAt + block * 36864], 36864, crc);
  }
  for (int field = 0; field < 6; ++field) crc = CrcUpdate(table, &b[23 + 2 * field], 2, crc);
  EXPECT_EQ(Le32(b, 15), crc);
  Bytes covered(b.begin() + 35, b.begin() + 150869);
  covered.insert(covered.end(), b.begin() + 23, b.begin() + 35);
  const uLong zlib = crc32(crc32(0L, Z_NULL, 0), covered.data(), static_cast<uInt>(covered.size()));
  EXPECT_EQ(Le32(b, 15), static_cast<std::uint32_t>(~zlib));
}

TEST(Instruments, SharedBetweenNotesOfOneSound) {
  const Module m = Convert(
      {
          Line({"C-4", "41", "0900", "800"}, {"E-4", "21", "0AA8", "..."}), Line({"...", "40"}),
          Line({"D-4", "41"}),  // ADSR and width shown dotted: unchanged, instrument 1
          Line({"...", "40"}, {"G-4", "41", "0900", "800"}),        // voice 1 plays instrument 1
          Line({"E-4", "41", "0901"}),                              // another release: 3
          Line({"...", "40"}), Line({"F-4", "41", "....", "300"}),  // narrow pulse: 4
          Line({"...", "40"}),
          Line({"G-4", "51", "....", "A00"}),  // pulse with triangle, wide again: 3
          Line({"...", "10"}), Line({"A-4", "11", "....", "..."}),  // triangle: 5
      },
      1, {.instruments = true});
  const Bytes& b = m.bytes;
  struct Expect {
    std::size_t row, channel;
    int instrument;
  };
  for (const Expect& e : {Expect{0, 0, 1}, Expect{0, 1, 2}, Expect{2, 0, 1}, Expect{3, 1, 1},
                          Expect{4, 0, 3}, Expect{6, 0, 4}, Expect{8, 0, 3}, Expect{10, 0, 5}}) {
    EXPECT_EQ(Cell(b, e.row, e.channel, 1), e.instrument)
        << "row " << e.row << " channel " << e.channel;
  }
  ASSERT_EQ(m.plan.instruments.size(), 5u);
  EXPECT_EQ(m.plan.instruments[0].notes, 3u);
  EXPECT_EQ(m.plan.instruments[1].sound.wave, WaveClass::kSawtooth);
  EXPECT_EQ(m.plan.instruments[2].sound.sustainRelease, 0x01);
  EXPECT_EQ(m.plan.instruments[2].notes, 2u);
  EXPECT_EQ(m.plan.instruments[3].sound.wave, WaveClass::kPulseNarrow);
  EXPECT_EQ(m.plan.instruments[4].sound.wave, WaveClass::kTriangle);
}

TEST(Instruments, WaveClasses) {
  EXPECT_EQ(ClassifyWave(0x81, 0x800), WaveClass::kNoise);
  EXPECT_EQ(ClassifyWave(0xC1, 0x800), WaveClass::kNoise);
  EXPECT_EQ(ClassifyWave(0x41, 0x5FF), WaveClass::kPulseNarrow);
  EXPECT_EQ(ClassifyWave(0x41, 0x600), WaveClass::kPulseWide);
  EXPECT_EQ(ClassifyWave(0x41, 0xA01), WaveClass::kPulseNarrow);
  EXPECT_EQ(ClassifyWave(0x61, 0x800), WaveClass::kPulseWide);
  EXPECT_EQ(ClassifyWave(0x31, 0), WaveClass::kSawtooth);
  EXPECT_EQ(ClassifyWave(0x11, 0), WaveClass::kTriangle);
  // Noise at full feedback keeps multiplier 15 (no double); the slowest SID envelope
  // (attack F, decay F, sustain F, release F) gives the OPL's slow rates and sustain level 0.
  const InstrumentBytes noise = MakeInstrument({WaveClass::kNoise, 0xFF, 0xFF});
  EXPECT_EQ(noise,
            (InstrumentBytes{0x2F, 0x2F, 0x00, 0x00, 0xF0, 0x11, 0x01, 0x01, 0, 0, 0x0E, 0, 0}));
}

// Key-offs, speed 2: voice 0's gate closes on its own row, inside a note's row or late in a
// row (both ended on the next row), and again while the channel is already keyed off.
TEST(Instruments, KeyOffsWhereTheGateCloses) {
  // Voice 0 on the two lines of each row.
  const std::pair<Voice, Voice> rows[] = {
      {{"C-4", "41"}, {}},             // row 0: note
      {{"...", "40"}, {}},             // row 1: gate off: key-off
      {{}, {}},                        // row 2: nothing
      {{"D-4", "41"}, {"...", "40"}},  // row 3: note, gate off after it
      {{}, {}},                        // row 4: key-off for row 3's note
      {{"...", "41"}, {"...", "40"}},  // row 5: a gate without a note, closed
      {{"E-4", "41"}, {"...", "40"}},  // row 6: note, gate off ...
      {{"...", "41"}, {}},             // row 7: ... and open again: no key-off
      {{"F-4", "41"}, {}},             // row 8: note
      {{}, {"...", "40"}},             // row 9: gate off late in the row ...
      {{}, {}},                        // row 10: ... keyed off here
  };
  std::vector<std::string> lines;
  for (const auto& [a, b] : rows) {
    lines.push_back(Line(a));
    lines.push_back(Line(b));
  }
  const Module m = Convert(lines, 2, {.noteOffs = true});
  const Bytes& b = m.bytes;
  ASSERT_EQ(b.size(), 147632u);  // no instrument block
  const int expected[] = {37, 255, 0, 39, 255, 0, 41, 0, 42, 0, 255};
  for (std::size_t row = 0; row < std::size(expected); ++row) {
    EXPECT_EQ(Cell(b, row, 0, 0, 176), expected[row]) << "row " << row;
    EXPECT_EQ(Cell(b, row, 0, 1, 176), 0) << "row " << row;
  }
  EXPECT_EQ(m.plan.keyOffs, 3u);
  const Module without = Convert(lines, 2, {});
  EXPECT_EQ(Cell(without.bytes, 1, 0, 0, 176), 0);
  EXPECT_EQ(Cell(without.bytes, 4, 0, 0, 176), 0);
}

// Without the options the module is what it always was: byte for byte, on a real table.
TEST(Instruments, WithoutOptionsTheModuleIsUnchanged) {
  const std::filesystem::path table =
      std::filesystem::path(TOVAREL_SHARED_DIR) / "tables" / "monty_on_the_run.a0.t60.txt";
  if (!std::filesystem::exists(table)) GTEST_SKIP() << "no shared table " << table;
  DumpStore store;
  LoadDumpTable(table.string(), store);
  CrcTableType crc;
  BuildCrcTable(crc);
  const InstrumentPlan none = PlanInstruments(store, {6, 0}, {});
  MemoryStream plain, withPlan;
  a2t::WriteA2tModule(plain, store, {6, 0}, crc);
  a2t::WriteA2tModule(withPlan, store, {6, 0}, crc, none.Additions());
  EXPECT_EQ(plain.bytes(), withPlan.bytes());
  ASSERT_EQ(plain.bytes().size(), 147632u);
  const uLong whole =
      crc32(crc32(0L, Z_NULL, 0), plain.bytes().data(), static_cast<uInt>(plain.bytes().size()));
  EXPECT_EQ(whole, 0xA33CFD4Cu);  // the module as converters before instruments wrote it
}

// A long conversion cut into modules of 64 patterns: every part carries the whole tune's
// instruments and the cells of its own rows.
TEST(Instruments, PartsOfALongConversion) {
  std::vector<std::string> lines;
  for (int i = 0; i < 4096 + 64; ++i) {
    lines.push_back(i % 3 == 2
                        ? Line({"...", "40"})
                        : Line({i % 3 == 0 ? "C-4" : "D-4", "41", i < 4096 ? "0900" : "0A00"}));
  }
  DumpStore store;
  testing::LoadLines(lines, store);
  const ConversionSettings settings{1, 0};
  CrcTableType crc;
  BuildCrcTable(crc);
  const InstrumentPlan plan = PlanInstruments(store, settings, {true, true});
  ASSERT_EQ(plan.instruments.size(), 2u);
  MemoryStream whole;
  a2t::WriteA2tModule(whole, store, settings, crc, plan.Additions());
  DumpStore part;
  const ConversionSettings partSettings = a2t::PartTable(store, settings, 1, part);
  MemoryStream second;
  a2t::WriteA2tModule(second, part, partSettings, crc, plan.Additions(4096));
  const Bytes& w = whole.bytes();
  const Bytes& p = second.bytes();
  EXPECT_EQ(Bytes(p.begin() + 35, p.begin() + 3285), Bytes(w.begin() + 35, w.begin() + 3285));
  EXPECT_EQ(Bytes(p.begin() + kPatternsAt, p.begin() + kPatternsAt + 2304),
            Bytes(w.begin() + kPatternsAt + 64 * 2304, w.begin() + kPatternsAt + 65 * 2304));
  EXPECT_EQ(Cell(p, 0, 0, 1), 2);    // the second sound
  EXPECT_EQ(Cell(p, 1, 0, 0), 255);  // the gate closed
}

// A tune of two chips: chip 2's voices are channels 3 to 5 and carry their own instruments
// and key-offs; a sound both chips play is one instrument. Chip 2's table is the longer one,
// so its last row has no line of chip 1.
TEST(Instruments, EveryChipsChannels) {
  DumpStore chip1, chip2;
  testing::LoadLines({Line({"C-4", "41", "0900", "800"}), Line({})}, chip1);
  testing::LoadLines(
      {
          Line({"D-4", "21", "0AA8", "..."}, {"E-4", "41", "0900", "800"},
               {"G-4", "11", "0900", "..."}),
          Line({}, {}, {"...", "10"}),  // chip 2 voice 3's gate closes
          Line({}, {"...", "40"}),      // chip 2 voice 2's gate closes
      },
      chip2);
  const DumpStore* const chips[] = {&chip1, &chip2};
  const ConversionSettings settings{1, 0};
  const InstrumentPlan plan = PlanInstruments(chips, settings, {true, true});
  ASSERT_EQ(plan.instruments.size(), 3u);
  EXPECT_EQ(plan.instruments[0].sound.wave, WaveClass::kPulseWide);
  EXPECT_EQ(plan.instruments[0].notes, 2u);  // chip 1 voice 1 and chip 2 voice 2
  EXPECT_EQ(plan.instruments[1].sound.wave, WaveClass::kSawtooth);
  EXPECT_EQ(plan.instruments[2].sound.wave, WaveClass::kTriangle);
  EXPECT_EQ(plan.keyOffs, 2u);

  CrcTableType crc;
  BuildCrcTable(crc);
  MemoryStream out;
  a2t::WriteA2tModule(out, chips, settings, crc, plan.Additions());
  const Bytes& m = out.bytes();
  // Row 0: instruments 1, 2, 1, 3 on channels 0, 3, 4 and 5.
  EXPECT_EQ(Cell(m, 0, 0, 1), 1);
  EXPECT_EQ(Cell(m, 0, 1, 1), 0);
  EXPECT_EQ(Cell(m, 0, 3, 1), 2);
  EXPECT_EQ(Cell(m, 0, 4, 1), 1);
  EXPECT_EQ(Cell(m, 0, 5, 1), 3);
  // The key-offs, on the rows where the gates closed.
  EXPECT_EQ(Cell(m, 1, 5, 0), 255);
  EXPECT_EQ(Cell(m, 1, 4, 0), 0);
  EXPECT_EQ(Cell(m, 2, 4, 0), 255);
  // No third chip: its channels stay empty.
  for (std::size_t row = 0; row < 3; ++row) {
    for (std::size_t channel = 6; channel < 9; ++channel) {
      EXPECT_EQ(Cell(m, row, channel, 0), 127);
      EXPECT_EQ(Cell(m, row, channel, 1), 0);
    }
  }
}

TEST(Instruments, BlockOfAnotherSizeIsRefused) {
  DumpStore store;
  testing::LoadLines({Line({"C-4", "41"})}, store);
  CrcTableType crc;
  BuildCrcTable(crc);
  const Bytes block(3249, 0);
  MemoryStream out;
  a2t::A2tAdditions additions;
  additions.instrumentBlock = block;
  EXPECT_THROW(a2t::WriteA2tModule(out, store, {1, 0}, crc, additions), std::invalid_argument);
}

}  // namespace
}  // namespace tovarel
