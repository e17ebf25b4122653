// SPDX-License-Identifier: MIT
// Every table that the reference dump program printed for the real tunes loads and converts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "convert/a2t_writer.h"
#include "convert/note_rule.h"
#include "convert/sng_writer.h"

namespace tovarel {
namespace {

namespace fs = std::filesystem;

TEST(RealTables, EveryTableLoadsAndConverts) {
  const fs::path dir = fs::path(TOVAREL_SHARED_DIR) / "tables";
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no shared tables at " << dir;
  CrcTableType crc;
  BuildCrcTable(crc);
  DumpStore store;
  int tables = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".txt") continue;
    SCOPED_TRACE(entry.path().filename().string());
    ++tables;
    std::ifstream in(entry.path());
    std::size_t lines = 0;
    std::size_t separators = 0;  // -n lines below the second heading line: no frames
    bool headings = false;
    std::string sixth;
    for (std::string line; std::getline(in, line);) {
      if (++lines == 6) sixth = line;
      if (lines <= 5 || !line.starts_with('+')) continue;
      if (headings && line.find_first_not_of("+-=") == std::string::npos) ++separators;
      headings = true;
    }

    LoadDumpTable(entry.path().string(), store);
    EXPECT_EQ(store.DumpLineCount, std::min<std::size_t>(lines - 5 - separators, kDumpSlotCount));
    // Some of these tables carry the reference program's warnings in the preamble, which
    // shifts the headings down; where it does not, the headings are slots 0 and 1.
    if (sixth.rfind("| Frame |", 0) == 0) {
      EXPECT_EQ(store.Line(0), sixth.substr(0, kDumpLineWidth));
      EXPECT_EQ(store.Line(1).substr(0, 9), "+-------+");
    }

    for (std::uint8_t speed : {1, 6}) {
      const std::uint32_t rows = RowCount(store.DumpLineCount, speed, 0);
      MemoryStream a2t;
      a2t::WriteA2tModule(a2t, store, {speed, 0}, crc);
      const std::size_t patterns = std::max<std::size_t>(64, (rows + 63) / 64);
      EXPECT_EQ(a2t.bytes().size(), 176 + patterns * 2304);
      MemoryStream sng;
      sng::WriteSngSong(sng, store, {speed, 0});
      EXPECT_EQ(sng.bytes().size(), 12 + 1032 * ((rows + 31) / 32));
    }
  }
  EXPECT_GT(tables, 0);
}

TEST(RealTables, MontyOnTheRunHasNotesInEveryVoice) {
  const fs::path table = fs::path(TOVAREL_SHARED_DIR) / "tables" / "monty_on_the_run.a0.t60.txt";
  if (!fs::exists(table)) GTEST_SKIP() << "no shared table " << table;
  DumpStore store;
  LoadDumpTable(table.string(), store);
  int notes[3] = {0, 0, 0};
  WalkRows(store, 6, 0, [&](std::uint16_t, const RowNotes& n, bool) {
    for (int v = 0; v < 3; ++v) notes[v] += n.voice[v] != kNoNote;
  });
  for (int v = 0; v < 3; ++v) EXPECT_GT(notes[v], 10) << "voice " << v;
}

}  // namespace
}  // namespace tovarel
