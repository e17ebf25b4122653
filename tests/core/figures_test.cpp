// SPDX-License-Identifier: MIT
// The figures of a conversion: every note is written or lost for one reason, counted by hand on
// a small table and against the written bytes on the real ones.
#include "convert/figures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "convert/a2t_writer.h"
#include "convert/note_table.h"
#include "convert/sng_writer.h"
#include "table_fixture.h"

namespace tovarel {
namespace {

namespace fs = std::filesystem;

// Voice 0 only; the comments give the table line and what it is for voice 0 by the table's
// reset rule.
std::vector<std::string> KindsOfLines() {
  return {
      testing::Voice0Line("C-4", "41"),  // 0: note (gate opens from nothing)
      testing::Voice0Line("D-4", "41"),  // 1: step, the gate held
      testing::Voice0Line("...", "21"),  // 2: step without a note name (waveform change)
      testing::Voice0Line("E-4", "40"),  // 3: gate off
      testing::Voice0Line("E-4", ".."),  // 4: unchanged: the gate digit reads as clear
      testing::Voice0Line("F-4", "41"),  // 5: note
      testing::Voice0Line("C-0", "41"),  // 6: step of octave 0
      testing::Voice0Line("G-4", "81"),  // 7: noise with the gate held: nothing
      testing::Voice0Line("...", "80"),  // 8: gate off
      testing::Voice0Line("A-4", "11"),  // 9: note
      testing::Voice0Line("B-4", "81"),  // 10: nothing, but its gate bit opens the row
      testing::Voice0Line("C-5", "41"),  // 11: step
      testing::Voice0Line("C-0", "40"),  // 12: gate off
      testing::Voice0Line("C-0", "41"),  // 13: note of octave 0
      testing::Voice0Line("...", "40"),  // 14: gate off
      testing::Voice0Line("...", "41"),  // 15: note without a note name
      testing::Voice0Line("D-4", "40"),  // 16: gate off
      testing::Voice0Line("D-4", "C1"),  // 17: note on noise and pulse: no row writes it
      testing::Voice0Line("E-4", "80"),  // 18: gate off
      testing::Voice0Line("E-4", "81"),  // 19: drum hit
  };
}

struct FiguresCase {
  const char* name;
  std::uint8_t speed, skip;
  OutputFormat format;
  std::uint32_t written, lost, noName, octave0, steps;
};

void PrintTo(const FiguresCase& c, std::ostream* os) { *os << c.name; }

class Figures : public ::testing::TestWithParam<FiguresCase> {};

TEST_P(Figures, EveryNoteCountedOnce) {
  const FiguresCase& c = GetParam();
  DumpStore store;
  testing::LoadLines(KindsOfLines(), store);
  const ConversionFigures f = CountFigures(store, {c.speed, c.skip}, c.format);
  const VoiceFigures& v = f.voices[0];
  EXPECT_EQ(v.notes, 6u);
  EXPECT_EQ(v.drumHits, 1u);
  EXPECT_EQ(v.noise, 1u);
  EXPECT_EQ(v.written, c.written);
  EXPECT_EQ(v.lost, c.lost);
  EXPECT_EQ(v.noName, c.noName);
  EXPECT_EQ(v.octave0, c.octave0);
  EXPECT_EQ(v.steps, c.steps);
  EXPECT_EQ(v.noChannel, 0u);
  EXPECT_EQ(f.voices[1].notes + f.voices[2].notes + f.voices[1].steps, 0u);
  EXPECT_EQ(f.all.written, c.written);
  EXPECT_EQ(f.all.notes, 6u);
}

// Notes on lines 0, 5, 9, 13 (octave 0), 15 (no name) and 17 (noise and pulse, never
// written); steps on lines 1, 2, 6 and 11. Speed 2, skip 0: rows on the even lines; line 0
// decides its row, lines 5, 9, 13 and 15 lie in rows whose first line has the gate bit clear;
// the rows of lines 6 (SNG only: A2T cannot hold C-0) and 10 write steps. Skip 1: line 0 lies
// before the first row, and line 13 decides its row. Speed 3: lines 0 and 9 decide, 15 with
// no name, 5 and 13 behind a closed gate.
INSTANTIATE_TEST_SUITE_P(
    Cases, Figures,
    ::testing::Values(FiguresCase{"A2tSpeed1", 1, 0, OutputFormat::kA2t, 3, 0, 1, 1, 2},
                      FiguresCase{"SngSpeed1", 1, 0, OutputFormat::kSng, 4, 0, 1, 0, 3},
                      FiguresCase{"A2tSpeed2", 2, 0, OutputFormat::kA2t, 1, 4, 0, 0, 1},
                      FiguresCase{"SngSpeed2", 2, 0, OutputFormat::kSng, 1, 4, 0, 0, 2},
                      FiguresCase{"A2tSpeed2Skip1", 2, 1, OutputFormat::kA2t, 2, 1, 1, 1, 2},
                      FiguresCase{"SngSpeed2Skip1", 2, 1, OutputFormat::kSng, 3, 1, 1, 0, 2},
                      FiguresCase{"A2tSpeed3", 3, 0, OutputFormat::kA2t, 2, 2, 1, 0, 0},
                      FiguresCase{"SngSpeed3", 3, 0, OutputFormat::kSng, 2, 2, 1, 0, 1}),
    [](const ::testing::TestParamInfo<FiguresCase>& info) { return std::string(info.param.name); });

// A long table at speed 1 gives more patterns than the A2T header describes, and the notes in
// them are counted.
TEST(FiguresBeyondTheHeader, PatternsAndNotes) {
  std::vector<std::string> lines;
  for (int i = 0; i < 64 * 70 + 5; ++i) {
    lines.push_back(testing::Voice0Line("C-4", i % 2 == 0 ? "41" : "40"));
  }
  DumpStore store;
  testing::LoadLines(lines, store);
  const ConversionFigures a2t = CountFigures(store, {1, 0}, OutputFormat::kA2t);
  EXPECT_EQ(a2t.rows, 4485u);
  EXPECT_EQ(a2t.patterns, 71u);
  EXPECT_EQ(a2t.beyondHeader, 7u);
  EXPECT_EQ(a2t.all.written, 2243u);
  EXPECT_EQ(a2t.all.notes, 2243u);
  // Rows 4096 to 4484, the even ones.
  EXPECT_EQ(a2t.all.beyondHeader, 195u);
  const ConversionFigures sng = CountFigures(store, {1, 0}, OutputFormat::kSng);
  EXPECT_EQ(sng.patterns, 141u);
  EXPECT_EQ(sng.beyondHeader, 0u);
  EXPECT_EQ(sng.all.beyondHeader, 0u);
}

// The note cells of converted rows that hold a note, read from the written bytes.
std::uint32_t NotesInA2t(const std::vector<std::uint8_t>& bytes, std::uint32_t rows) {
  std::uint32_t n = 0;
  for (std::uint32_t r = 0; r < rows; ++r) {
    const std::size_t row =
        a2t::kHeaderSize + r / a2t::kRows * a2t::kPatternSize + r % a2t::kRows * a2t::kRowSize;
    for (std::size_t v = 0; v < 3; ++v) n += bytes[row + v * a2t::kCellSize] != 0;
  }
  return n;
}

std::uint32_t NotesInSng(const std::vector<std::uint8_t>& bytes, std::uint32_t rows) {
  std::uint32_t n = 0;
  for (std::uint32_t r = 0; r < rows; ++r) {
    const std::size_t pattern =
        sng::kMagicSize + r / sng::kRows * sng::kChunkSize + sng::kChunkHeaderSize;
    for (std::size_t v = 0; v < 3; ++v) {
      n += bytes[pattern + v * sng::kChannelSize + r % sng::kRows * sng::kCellSize] != 127;
    }
  }
  return n;
}

// On every shared table at the grid the chooser picks: the notes counted here from the
// control columns by the reset rule, the note cells counted in the written file, and the
// identities notes = written + lost (by reason) and cells = written + steps, per voice and
// format.
TEST(FiguresOnRealTables, EveryNoteAccountedFor) {
  const fs::path dir = fs::path(TOVAREL_SHARED_DIR) / "tables";
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no shared tables at " << dir;
  CrcTableType crc;
  BuildCrcTable(crc);
  DumpStore store;
  std::vector<fs::path> tables;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".txt") tables.push_back(entry.path());
  }
  std::sort(tables.begin(), tables.end());
  const auto hex = [](char c) { return std::string_view("0123456789ABCDEF").find(c); };
  for (const fs::path& table : tables) {
    SCOPED_TRACE(table.filename().string());
    LoadDumpTable(table.string(), store);
    const GridChoice g = ChooseGrid(NoteTable(store), std::nullopt, std::nullopt);
    const ConversionSettings settings{g.speed, g.skip};
    // Gate-ons: the control byte shown with gate and waveform after a closed gate or no
    // waveform, or with the note shown bare; notes unless the waveform is noise alone.
    std::array<std::uint32_t, 3> notes{}, drums{};
    for (std::size_t v = 0; v < 3; ++v) {
      unsigned control = 0;
      for (std::size_t line = 2; line < store.DumpLineCount; ++line) {
        const std::size_t hi = hex(store.CharAt(line, 25 + 28 * v));
        const std::size_t lo = hex(store.CharAt(line, 26 + 28 * v));
        if (hi == std::string_view::npos || lo == std::string_view::npos) continue;
        const unsigned before = control;
        control = static_cast<unsigned>(hi * 16 + lo);
        const bool bare = store.CharAt(line, 16 + 28 * v) == ' ' &&
                          std::string_view("ABCDEFG").find(store.CharAt(line, 17 + 28 * v)) !=
                              std::string_view::npos &&
                          hex(store.CharAt(line, 11 + 28 * v)) != std::string_view::npos;
        if ((control & 1) && control >= 0x10 && (!(before & 1) || before < 0x10 || bare)) {
          ++((control >> 4) == 8 ? drums : notes)[v];
        }
      }
    }
    for (const OutputFormat format : {OutputFormat::kA2t, OutputFormat::kSng}) {
      const ConversionFigures f = CountFigures(store, settings, format);
      MemoryStream m;
      if (format == OutputFormat::kA2t) {
        a2t::WriteA2tModule(m, store, settings, crc);
        EXPECT_EQ(f.all.written + f.all.steps, NotesInA2t(m.bytes(), f.rows));
      } else {
        sng::WriteSngSong(m, store, settings);
        EXPECT_EQ(f.all.written + f.all.steps, NotesInSng(m.bytes(), f.rows));
        EXPECT_EQ(f.all.octave0, 0u);
      }
      for (std::size_t v = 0; v < 3; ++v) {
        const VoiceFigures& vf = f.voices[v];
        EXPECT_EQ(vf.notes, notes[v]) << "voice " << v + 1;
        EXPECT_EQ(vf.drumHits, drums[v]) << "voice " << v + 1;
        EXPECT_EQ(vf.notes, vf.written + vf.lost + vf.noName + vf.octave0 + vf.noise + vf.noChannel)
            << "voice " << v + 1;
      }
      if (format == OutputFormat::kA2t) {
        std::cout << "  " << table.filename().string() << ": speed " << int{g.speed} << ", skip "
                  << int{g.skip} << ": " << f.all.notes << " notes, " << f.all.written
                  << " written, " << f.all.lost << " lost, " << f.all.noName << " no name, "
                  << f.all.octave0 << " octave 0, " << f.all.noise << " noise; " << f.all.drumHits
                  << " drum hits, " << f.all.steps << " steps\n";
      }
    }
  }
}

}  // namespace
}  // namespace tovarel
