// SPDX-License-Identifier: MIT
// The figures of a conversion: every note event is written, lost, without a note name or of
// octave 0, counted by hand on a small table and against the written bytes on the real ones.
#include "convert/figures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "convert/a2t_writer.h"
#include "convert/gate_ons.h"
#include "convert/sng_writer.h"
#include "table_fixture.h"

namespace tovarel {
namespace {

namespace fs = std::filesystem;

// Voice 0 only; the comments give the table line, what the line is for voice 0, and whether
// the table's rule sees a gate-on there.
std::vector<std::string> KindsOfEvents() {
  return {
      testing::Voice0Line("C-4", "41"),  // 0: event, gate-on (from nothing)
      testing::Voice0Line("D-4", "41"),  // 1: event, gate held
      testing::Voice0Line("...", "21"),  // 2: event without a note name (waveform change)
      testing::Voice0Line("E-4", "40"),  // 3: gate off
      testing::Voice0Line("E-4", ".."),  // 4: unchanged: the gate digit reads as clear
      testing::Voice0Line("F-4", "41"),  // 5: event, gate-on
      testing::Voice0Line("C-0", "41"),  // 6: event of octave 0, gate held
      testing::Voice0Line("G-4", "81"),  // 7: noise with gate: no event
      testing::Voice0Line("...", "80"),  // 8: gate off
      testing::Voice0Line("A-4", "11"),  // 9: event, gate-on
      testing::Voice0Line("B-4", "81"),  // 10: no event, but its gate bit opens the row
      testing::Voice0Line("C-5", "41"),  // 11: event
  };
}

struct FiguresCase {
  const char* name;
  std::uint8_t speed, skip;
  OutputFormat format;
  std::uint32_t notes, lost, noName, octave0;
};

void PrintTo(const FiguresCase& c, std::ostream* os) { *os << c.name; }

class Figures : public ::testing::TestWithParam<FiguresCase> {};

TEST_P(Figures, EveryEventCountedOnce) {
  const FiguresCase& c = GetParam();
  DumpStore store;
  testing::LoadLines(KindsOfEvents(), store);
  const ConversionFigures f = CountFigures(store, {c.speed, c.skip}, c.format);
  const VoiceFigures& v = f.voices[0];
  EXPECT_EQ(v.events, 7u);
  EXPECT_EQ(v.gateOns, 3u);
  EXPECT_EQ(v.notes, c.notes);
  EXPECT_EQ(v.lost, c.lost);
  EXPECT_EQ(v.noName, c.noName);
  EXPECT_EQ(v.octave0, c.octave0);
  EXPECT_EQ(f.voices[1].events + f.voices[2].events, 0u);
  EXPECT_EQ(f.all.notes, c.notes);
  EXPECT_EQ(f.all.events, 7u);
}

// Speed 2, skip 0: rows on lines 0, 2, 4, 6, 8, 10. Line 0 decides its row (written), line
// 1 is lost behind it; line 2 decides with no name; lines 5 and 9 are lost, their rows' first
// lines having the gate bit clear; line 6 is of octave 0; line 11 decides the row of line 10.
// Speed 2, skip 1: rows on lines 1, 3, ..., 11; line 0 lies before the first row, lines 2 and
// 6 behind the note of their row.
INSTANTIATE_TEST_SUITE_P(
    Cases, Figures,
    ::testing::Values(FiguresCase{"A2tSpeed2", 2, 0, OutputFormat::kA2t, 2, 3, 1, 1},
                      FiguresCase{"SngSpeed2", 2, 0, OutputFormat::kSng, 3, 3, 1, 0},
                      FiguresCase{"A2tSpeed2Skip1", 2, 1, OutputFormat::kA2t, 4, 3, 0, 0},
                      FiguresCase{"Speed1", 1, 0, OutputFormat::kSng, 6, 0, 1, 0}),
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
  EXPECT_EQ(a2t.all.notes, 2243u);
  EXPECT_EQ(a2t.all.gateOns, 2243u);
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

// On every shared table at the grid the chooser picks: the note events counted here from the
// control columns, the notes counted in the written file, and the identity
// events = written + lost + no name + octave 0, per voice and format.
TEST(FiguresOnRealTables, EveryEventAccountedFor) {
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
  for (const fs::path& table : tables) {
    SCOPED_TRACE(table.filename().string());
    LoadDumpTable(table.string(), store);
    const GridChoice g = ChooseGrid(GateOnTable(store), std::nullopt, std::nullopt);
    const ConversionSettings settings{g.speed, g.skip};
    std::array<std::uint32_t, 3> events{};
    for (std::size_t line = 2; line < store.DumpLineCount; ++line) {
      for (std::size_t v = 0; v < 3; ++v) {
        const char hi = store.CharAt(line, 25 + 28 * v), lo = store.CharAt(line, 26 + 28 * v);
        const bool noise = !(hi >= '0' && hi <= '7');
        const bool gate = std::string_view("13579BDFbdf").find(lo) != std::string_view::npos;
        events[v] += gate && !noise;
      }
    }
    for (const OutputFormat format : {OutputFormat::kA2t, OutputFormat::kSng}) {
      const ConversionFigures f = CountFigures(store, settings, format);
      MemoryStream m;
      if (format == OutputFormat::kA2t) {
        a2t::WriteA2tModule(m, store, settings, crc);
        EXPECT_EQ(f.all.notes, NotesInA2t(m.bytes(), f.rows));
      } else {
        sng::WriteSngSong(m, store, settings);
        EXPECT_EQ(f.all.notes, NotesInSng(m.bytes(), f.rows));
        EXPECT_EQ(f.all.octave0, 0u);
      }
      for (std::size_t v = 0; v < 3; ++v) {
        const VoiceFigures& vf = f.voices[v];
        EXPECT_EQ(vf.events, events[v]) << "voice " << v + 1;
        EXPECT_EQ(vf.events, vf.notes + vf.lost + vf.noName + vf.octave0) << "voice " << v + 1;
      }
      if (format == OutputFormat::kA2t) {
        std::cout << "  " << table.filename().string() << ": speed " << int{g.speed} << ", skip "
                  << int{g.skip} << ": " << f.all.events << " note events, " << f.all.gateOns
                  << " gate-ons, " << f.all.notes << " written, " << f.all.lost << " lost, "
                  << f.all.noName << " no name, " << f.all.octave0 << " octave 0\n";
      }
    }
  }
}

}  // namespace
}  // namespace tovarel
