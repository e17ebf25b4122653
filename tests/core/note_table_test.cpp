// SPDX-License-Identifier: MIT
// The grid chooser on hand-made tables of known rhythm, and on the real tables.
#include "convert/note_table.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "table_fixture.h"

namespace tovarel {
namespace {

namespace fs = std::filesystem;

// `count` table lines; voice v starts a note on line i (counted from the first table line,
// store line 2) when i % period[v] == phase[v] and closes its gate on the next line; other
// lines hold the note with no control byte, as the dump program prints a held note. A voice
// with a cycle plays its control bytes instead, one a line, over and over.
struct Rhythm {
  int count;
  std::array<int, 3> period;  // 0: the voice never starts a note
  std::array<int, 3> phase;
  std::array<const char*, 3> cycle{};
};

std::vector<std::string> Lines(const Rhythm& r) {
  std::vector<std::string> lines;
  for (int i = 0; i < r.count; ++i) {
    std::array<testing::VoiceCell, 3> cells;
    for (int v = 0; v < 3; ++v) {
      std::string control = "..";
      if (r.cycle[v] != nullptr) {
        const std::string cycle = r.cycle[v];
        const std::size_t n = (cycle.size() + 1) / 3;
        control = cycle.substr(static_cast<std::size_t>(i) % n * 3, 2);
      } else if (r.period[v] > 0 && i % r.period[v] == r.phase[v]) {
        control = "41";
      } else if (r.period[v] > 0 && i % r.period[v] == (r.phase[v] + 1) % r.period[v]) {
        control = "40";
      }
      cells[v] = testing::VoiceCell{"C-4", control};
    }
    lines.push_back(testing::TableLine(cells));
  }
  return lines;
}

struct GridCase {
  const char* name;
  Rhythm rhythm;
  std::optional<std::uint8_t> speed, skip;  // given
  int wantSpeed, wantSkip;
  std::uint32_t wantCaught, wantTotal;
};

void PrintTo(const GridCase& c, std::ostream* os) { *os << c.name; }

class Grid : public ::testing::TestWithParam<GridCase> {};

TEST_P(Grid, Chooses) {
  const GridCase& c = GetParam();
  DumpStore store;
  testing::LoadLines(Lines(c.rhythm), store);
  const NoteTable gates(store);
  const GridChoice g = ChooseGrid(gates, c.speed, c.skip);
  EXPECT_EQ(int{g.speed}, c.wantSpeed);
  EXPECT_EQ(int{g.skip}, c.wantSkip);
  EXPECT_EQ(g.caught, c.wantCaught);
  EXPECT_EQ(g.total, c.wantTotal);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, Grid,
    ::testing::Values(
        // Every 7th line from line 1: speed 7, one line skipped; 14 would catch half.
        GridCase{"RhythmSevenPhaseOne", {700, {7, 0, 0}, {1, 0, 0}}, {}, {}, 7, 1, 100, 100},
        // Two voices every 6 lines, three lines apart: only speed 3 (or 1) keeps both.
        GridCase{"TwoVoicesOnOtherPhases", {600, {6, 6, 0}, {0, 3, 0}}, {}, {}, 3, 0, 200, 200},
        // Four gate-ons off the rhythm of 8 among 104: still at least 95 % at speed 8.
        GridCase{"NearlyRegular", {800, {8, 0, 200}, {2, 0, 13}}, {}, {}, 8, 2, 100, 104},
        // No gate-on at all: the defaults, or what was given.
        GridCase{"NoGateOn", {100, {0, 0, 0}, {0, 0, 0}}, {}, {}, 6, 0, 0, 0},
        GridCase{"NoGateOnKeepsGiven", {100, {0, 0, 0}, {0, 0, 0}}, 4, 2, 4, 2, 0, 0},
        // --skip auto alone: the best phase for the given speed.
        GridCase{"SkipForGivenSpeed", {700, {7, 0, 0}, {5, 0, 0}}, 7, {}, 7, 5, 100, 100},
        GridCase{"SkipForOffSpeed", {700, {7, 0, 0}, {5, 0, 0}}, 6, {}, 6, 0, 17, 100},
        // --speed auto with a fixed skip: the largest speed that reaches 95 % at that skip.
        GridCase{"SpeedForGivenSkip", {640, {8, 0, 0}, {0, 0, 0}}, {}, 0, 8, 0, 80, 80},
        GridCase{"SpeedForWrongSkip", {640, {8, 0, 0}, {0, 0, 0}}, {}, 3, 1, 3, 79, 80},
        // Both given: only counted.
        GridCase{"BothGiven", {700, {7, 0, 0}, {1, 0, 0}}, 6, 0, 6, 0, 16, 100},
        // A drum table that steps every line (noise, then pulse, saw and triangle with the gate
        // held) beside notes on a grid of 6: the steps are no notes, so speed 6.
        GridCase{"DrumTableBesideNotes",
                 {600, {6, 0, 0}, {3, 0, 0}, {nullptr, nullptr, "81 41 21 11 41 80"}},
                 {},
                 {},
                 6,
                 3,
                 100,
                 100},
        // A drum hit two lines before each note, its gate closed between: a row that starts on
        // the drum's line writes the note, so skip 0 keeps them as well as skip 2.
        GridCase{"DrumBeforeTheNote",
                 {640, {0, 0, 0}, {0, 0, 0}, {"81 80 41 .. .. 40 .. ..", nullptr, nullptr}},
                 {},
                 {},
                 8,
                 0,
                 80,
                 80},
        // Gate-ons on noise alone are drum hits: no notes, the defaults.
        GridCase{"DrumsOnly",
                 {600, {0, 0, 0}, {0, 0, 0}, {nullptr, "81 80", nullptr}},
                 {},
                 {},
                 6,
                 0,
                 0,
                 0}),
    [](const ::testing::TestParamInfo<GridCase>& info) { return std::string(info.param.name); });

// Every real table: the chosen grid writes at least 95 % of the notes.
TEST(Grid, RealTablesReachTheTarget) {
  const fs::path dir = fs::path(TOVAREL_SHARED_DIR) / "tables";
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no shared tables at " << dir;
  DumpStore store;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".txt") continue;
    LoadDumpTable(entry.path().string(), store);
    const NoteTable gates(store);
    const GridChoice g = ChooseGrid(gates, std::nullopt, std::nullopt);
    EXPECT_GE(std::uint64_t{g.caught} * 100, std::uint64_t{g.total} * 95)
        << entry.path().filename();
    std::cout << "  " << entry.path().filename().string() << ": speed " << int{g.speed} << ", skip "
              << int{g.skip} << ", " << g.caught << " of " << g.total << "\n";
  }
}

}  // namespace
}  // namespace tovarel
