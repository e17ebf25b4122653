// SPDX-License-Identifier: MIT
// Our tables against the reference program's, for every table in the shared folder. From the
// first heading line on they must be equal line for line; the preamble differs only in that
// our warnings go to standard error. Where the reference is at fault, a named exception below
// says what differs and why.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>

#include "siddump/options.h"
#include "siddump/run.h"
#include "siddump/tune.h"
#include "tiny_tune.h"

namespace siddump {
namespace {

namespace fs = std::filesystem;

const fs::path kShared = TOVAREL_SHARED_DIR;
const fs::path kTables = kShared / "tables";
const fs::path kSids = kShared / "sids";

// The reference computes the cutoff as $D416 * 256 OR $D415 * 32 with all eight bits of
// $D415, of which the chip has only three; these tunes write the other bits, so the cutoff
// column (positions 95-98) differs and is left out of the comparison.
const std::set<std::string> kCutoffFromAllBitsOfD415 = {"burger", "dance_at_night", "hotrod",
                                                        "oversample_3"};

// PSID init address 0 means the load address; the reference calls $0000 instead, where memory
// holds 0 (BRK), so the tune never initialises and its table stays empty. Compared by running
// a copy whose init address points at a zero byte of the zero page, as the reference did.
const std::set<std::string> kInitZeroCalledAsIs = {"f1_simulator"};

// An RSID that is a BASIC program: the reference ran its bytes as machine code and printed a
// silent table; ours refuses it (we have no BASIC interpreter). Checked on its own below.
const std::set<std::string> kBasicPrograms = {"c_prg_ex01_basic"};

// Tables that the reference went on with where ours stops; the lines before are the same.
// The play routine runs into a BRK, which the reference took for a return and played on (song
// 2 of monty_on_the_run, whose player reaches the zero byte at $800C once its data is done, at
// frame 664 and every other frame after it): ours ends the table there with a warning.
const std::map<std::string, std::string> kEndsAtBrk = {
    {"monty_on_the_run.a1.t20.txt",
     "CPU executed BRK in playroutine at $800C in frame 664; the table ends there"}};
// A tune with play address 0 whose init set no interrupt vector (f1_simulator with its init
// called as is) has no play routine: the reference called $0000 every frame and printed a
// silent table, ours ends after the headings with an error.
const std::map<std::string, std::string> kEndsWithError = {
    {"f1_simulator.a0.t60.txt",
     "no play routine: play address 0, and init set no interrupt vector ($0314 or $FFFE)"}};

// The names drop the comma of "-n6,5".
const std::map<std::string, std::vector<std::string>> kOptionNames = {{"n65p2", {"-n6,5", "-p2"}}};

std::vector<std::string> ArgsFromName(const std::string& options) {
  std::vector<std::string> args;
  std::stringstream parts(options);
  for (std::string part; std::getline(parts, part, '.');) {
    if (const auto it = kOptionNames.find(part); it != kOptionNames.end()) {
      args.insert(args.end(), it->second.begin(), it->second.end());
      continue;
    }
    // A lower-case letter, then its value (digits, upper-case hex digits).
    for (std::size_t i = 0; i < part.size();) {
      std::size_t end = i + 1;
      while (end < part.size() && !(part[end] >= 'a' && part[end] <= 'z')) ++end;
      args.push_back("-" + part.substr(i, end - i));
      i = end;
    }
  }
  return args;
}

struct Table {
  std::string file;  // TUNE.OPTIONS.txt
  std::string tune;
  std::vector<std::string> args;
};

void PrintTo(const Table& t, std::ostream* os) {
  *os << t.file << " (siddump " << t.tune << ".sid";
  for (const std::string& arg : t.args) *os << ' ' << arg;
  *os << ')';
}

std::vector<Table> FindTables() {
  std::vector<Table> tables;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(kTables, ec)) {
    const std::string name = entry.path().filename().string();
    const std::size_t dot = name.find('.');
    if (entry.path().extension() != ".txt" || dot == std::string::npos) continue;
    tables.push_back(
        {name, name.substr(0, dot), ArgsFromName(name.substr(dot + 1, name.size() - dot - 1 - 4))});
  }
  std::sort(tables.begin(), tables.end(),
            [](const Table& a, const Table& b) { return a.file < b.file; });
  return tables;
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

test::DumpResult DumpFile(const std::string& path, const std::vector<std::string>& args) {
  std::vector<std::string_view> all = {path};
  all.insert(all.end(), args.begin(), args.end());
  return test::Dump(all);
}

class ReferenceTable : public testing::TestWithParam<Table> {};

TEST_P(ReferenceTable, SameLines) {
  const Table& t = GetParam();
  if (kBasicPrograms.contains(t.tune)) GTEST_SKIP() << "a BASIC program, refused";
  const std::vector<std::string> want = test::Lines(Slurp(kTables / t.file));
  std::string sid = (kSids / (t.tune + ".sid")).string();

  std::unique_ptr<test::TempFile> patched;
  const bool init_as_is = kInitZeroCalledAsIs.contains(t.tune);
  if (init_as_is) {
    std::ifstream in(sid, std::ios::binary);
    test::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.at(psid::kInit), 0);
    ASSERT_EQ(bytes.at(psid::kInit + 1), 0);
    test::SetBe16(bytes, psid::kInit, 0x0002);
    patched = std::make_unique<test::TempFile>(bytes);
    sid = patched->path();
  }
  // The reference calls the play routine once a frame, whatever the tune asks for; the tunes
  // that by default run on the real-time machine (an NTSC tune's on an NTSC C64) are compared
  // in that model (-r0).
  std::vector<std::string> args = t.args;
  int chips = 1;
  std::string header_warnings;  // ours alone: the reference does not check the header
  {
    std::ifstream in(sid, std::ios::binary);
    const test::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const Tune tune = ParseTune(bytes);
    if (tune.rsid || tune.play == 0 || tune.cia_timed(1) || tune.ntsc()) args.push_back("-r0");
    chips = tune.chips.count;
    for (const std::string& line : HeaderWarnings(tune))
      header_warnings += "Warning: " + line + "\n";
  }
  test::DumpResult r = DumpFile(sid, args);
  ASSERT_TRUE(r.err.starts_with(header_warnings)) << r.err;
  r.err.erase(0, header_warnings.size());
  if (const auto error = kEndsWithError.find(t.file); error != kEndsWithError.end()) {
    ASSERT_EQ(r.status, 1);
    const std::string said = "Error: " + error->second + "\n";
    ASSERT_TRUE(r.err.ends_with(said)) << r.err;
    r.err.erase(r.err.size() - said.size());
  } else {
    ASSERT_EQ(r.status, 0) << r.err;
  }
  if (const auto brk = kEndsAtBrk.find(t.file); brk != kEndsAtBrk.end()) {
    const std::string warning = "Warning: " + brk->second + "\n";
    ASSERT_TRUE(r.err.ends_with(warning)) << r.err;
    r.err.erase(r.err.size() - warning.size());
  }
  const std::vector<std::string> got = test::Lines(r.out);

  // The preamble: the reference's warning lines are on our standard error, in the same order.
  const auto heading = std::find_if(want.begin(), want.end(),
                                    [](const std::string& l) { return l.starts_with("| Frame"); });
  ASSERT_NE(heading, want.end());
  std::vector<std::string> preamble;
  std::string warnings;
  // The reference shows the first chip of every tune without a word; we say so, before any
  // warning of the run.
  if (chips > 1) {
    warnings = "Warning: the tune has " + std::to_string(chips) +
               " SID chips; the table shows chip 1 of " + std::to_string(chips) +
               " (-k<n> shows chip n)\n";
  }
  // Where there is no play routine, ours names no new play address.
  const bool noPlay = kEndsWithError.contains(t.file);
  for (auto it = want.begin(); it != heading; ++it) {
    if (noPlay && it->starts_with("New play address")) continue;
    if (it->starts_with("Warning: ") || it->starts_with("New play address")) {
      warnings += *it + "\n";
    } else {
      preamble.push_back(*it);
    }
  }
  ASSERT_GE(got.size(), 5u);
  if (!init_as_is) {
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 5), preamble);
  }
  EXPECT_EQ(r.err, warnings);

  const std::size_t offset = static_cast<std::size_t>(heading - want.begin());
  if (kEndsAtBrk.contains(t.file) || kEndsWithError.contains(t.file)) {
    ASSERT_LT(got.size() - 5, want.size() - offset) << "number of lines from the headings on";
  } else {
    ASSERT_EQ(got.size() - 5, want.size() - offset) << "number of lines from the headings on";
  }
  const bool skip_cutoff = kCutoffFromAllBitsOfD415.contains(t.tune);
  int shown = 0;
  for (std::size_t i = 5; i < got.size(); ++i) {
    std::string ours = got[i];
    std::string theirs = want[i - 5 + offset];
    if (skip_cutoff && ours.size() > 98 && ours[0] == '|' && theirs.size() > 98) {
      ours.replace(94, 4, "____");
      theirs.replace(94, 4, "____");
    }
    if (ours != theirs && shown++ < 5) {
      ADD_FAILURE() << "line " << (i + 1) << "\n ours:   " << got[i]
                    << "\n theirs: " << want[i - 5 + offset];
    }
  }
  EXPECT_EQ(shown, 0) << "lines that differ";
}

std::vector<Table> TablesOrNone() {
  std::vector<Table> tables = FindTables();
  return tables;
}

INSTANTIATE_TEST_SUITE_P(Shared, ReferenceTable, testing::ValuesIn(TablesOrNone()),
                         [](const testing::TestParamInfo<Table>& info) {
                           std::string name = info.param.file.substr(0, info.param.file.size() - 4);
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ReferenceTable);

TEST(ReferenceTables, Present) {
  if (!fs::is_directory(kTables)) GTEST_SKIP() << "no reference tables in " << kTables;
  EXPECT_GE(FindTables().size(), 40u);
}

// The reference refused this tune (its data ends exactly at $FFFF); ours dumps it.
TEST(ReferenceTables, DataEndingAtFfffDumps) {
  const fs::path sid = kSids / "artura.sid";
  if (!fs::exists(sid)) GTEST_SKIP() << "no " << sid;
  const test::DumpResult r = DumpFile(sid.string(), {});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> lines = test::Lines(r.out);
  ASSERT_EQ(lines.size(), 3007u);
  EXPECT_EQ(lines[0], "Load address: $EEE0 Init address: $EEE0 Play address: $EEE6");
}

TEST(ReferenceTables, BasicProgramIsRefused) {
  const fs::path sid = kSids / "c_prg_ex01_basic.sid";
  if (!fs::exists(sid)) GTEST_SKIP() << "no " << sid;
  const test::DumpResult r = DumpFile(sid.string(), {});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "Error: the tune is a BASIC program (RSID with the BASIC flag), which needs the C64's "
            "BASIC interpreter; it cannot be played here\n");
}

// Our own reading of the tune whose init address is 0: it initialises and plays, called once a
// frame through the vector it installed, and on the real-time machine through its own raster
// interrupt.
TEST(ReferenceTables, InitZeroStartsAtTheLoadAddress) {
  const fs::path sid = kSids / "f1_simulator.sid";
  if (!fs::exists(sid)) GTEST_SKIP() << "no " << sid;
  const test::DumpResult per_frame = DumpFile(sid.string(), {"-t5", "-r0"});
  EXPECT_EQ(per_frame.status, 0) << per_frame.err;
  EXPECT_NE(per_frame.err.find("New play address is $7F64"), std::string::npos) << per_frame.err;
  EXPECT_NE(per_frame.out.find(" G-4 B7 "), std::string::npos);
  const test::DumpResult real_time = DumpFile(sid.string(), {"-t5"});
  EXPECT_EQ(real_time.status, 0) << real_time.err;
  EXPECT_EQ(real_time.err, "");
  EXPECT_NE(real_time.out.find(" G-4 B7 "), std::string::npos);
}

}  // namespace
}  // namespace siddump
