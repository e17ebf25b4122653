// SPDX-License-Identifier: MIT
// What our default table plays against what a C64 plays: for every shared tune and every SID
// chip it declares, the gate-ons of song 1 in 60 s, counted in our table (-a0 -t60, -k for
// chips 2 and 3) and in a full C64 emulation's registers taken once per frame (tools/oracle,
// its counts checked in beside it). Counts, not lines: the
// emulation's sampling is approximate at frame edges, so each tune's total may differ by 5 %.
// The emulation runs twice: as it comes, without ROM images, and with a KERNAL image that has
// a C64's interrupt entry and exits (our machine's stand-in), for the tunes whose handlers
// leave through the KERNAL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gate_count.h"
#include "siddump/tune.h"
#include "tiny_tune.h"

namespace siddump {
namespace {

namespace fs = std::filesystem;

const fs::path kSids = fs::path(TOVAREL_SHARED_DIR) / "sids";
const fs::path kOracleCounts = ORACLE_COUNTS;
const fs::path kOracleKernalCounts = ORACLE_KERNAL_COUNTS;
const fs::path kOracleGateFrames = ORACLE_GATE_FRAMES;

// Below this many gate-ons in the emulation, a tune has too few notes for a 5 % judgement.
constexpr int kFewestGateOns = 20;
constexpr double kTolerance = 0.05;

// Tunes whose counts the emulation cannot judge, with the reason: without ROMs, and with our
// KERNAL.
const std::map<std::string, std::string> kNotJudgedWithKernal = {
    {"darwin", "plays samples through the volume register"},
    {"c_prg_ex01_basic", "a BASIC program: the emulation, without a BASIC ROM, runs no BASIC"},
};
const std::map<std::string, std::string> kNotJudged = {
    {"oversample_3", "plays samples through the volume register"},
    {"darwin", "plays samples through the volume register"},
    {"c_prg_ex01_basic", "a BASIC program: the emulation, without ROMs, runs no BASIC"},
    {"electronic_transfer",
     "the emulation, without ROMs, stops on an illegal instruction at 3.9 s"},
    {"puggs_in_town", "the emulation, without ROMs, stops on an illegal instruction at 0.4 s"},
    // Its handler ends with JMP $EA7E, where a C64's KERNAL reads $DC0D. The emulation's own
    // stand-in for the missing ROM does not, so an interrupt of CIA 1 stays pending and the
    // handler runs about 13 times a frame. Given a KERNAL image whose $EA7E reads $DC0D
    // (tools/oracle --kernal), the same emulation counts 286 gate-ons, as our dump does.
    {"f1_simulator",
     "the emulation, without a KERNAL, never acknowledges CIA 1 at $EA7E and plays 13 times "
     "a frame"},
};

// Tunes that our dump does not yet play as a C64 does, so that their counts are expected
// outside the tolerance. A tune that comes within the tolerance fails here, so that it is
// taken out of this set.
const std::set<std::string> kNotYetLikeC64 = {};

struct Oracle {
  std::string tune;
  int chip = 1;  // 1 to 3
  test::GateOns count;
  bool with_kernal = false;
};

void PrintTo(const Oracle& o, std::ostream* os) {
  *os << o.tune << " chip " << o.chip << (o.with_kernal ? " (with KERNAL)" : "");
}

// The emulation's counts: a header line, then tune, chip, total and the three voices,
// tab-separated.
// Returns nothing where the file is absent; a malformed file gives `error`.
std::vector<Oracle> ReadOracle(const fs::path& path, std::string* error = nullptr) {
  std::vector<Oracle> rows;
  std::ifstream in(path);
  if (!in) return rows;
  std::string line;
  if (!std::getline(in, line) || line != "tune\tchip\tgate_ons\tvoice1\tvoice2\tvoice3") {
    if (error) *error = "unexpected header: " + line;
    return {};
  }
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Oracle row;
    row.with_kernal = path == kOracleKernalCounts;
    int total = -1;
    if (!(fields >> row.tune >> row.chip >> total >> row.count.voice[0] >> row.count.voice[1] >>
          row.count.voice[2]) ||
        total != row.count.Total() || row.chip < 1 || row.chip > 3) {
      if (error) *error = "malformed line: " + line;
      return {};
    }
    rows.push_back(row);
  }
  return rows;
}

std::string Counts(const test::GateOns& c) {
  return std::to_string(c.Total()) + " (" + std::to_string(c.voice[0]) + ", " +
         std::to_string(c.voice[1]) + ", " + std::to_string(c.voice[2]) + ")";
}

class GateOnsLikeC64 : public testing::TestWithParam<Oracle> {};

TEST_P(GateOnsLikeC64, WithinFivePercent) {
  const Oracle& oracle = GetParam();
  const auto& not_judged = oracle.with_kernal ? kNotJudgedWithKernal : kNotJudged;
  if (const auto it = not_judged.find(oracle.tune); it != not_judged.end()) {
    GTEST_SKIP() << oracle.tune << ": not judged, " << it->second;
  }
  if (oracle.count.Total() <= kFewestGateOns) {
    GTEST_SKIP() << oracle.tune << ": " << oracle.count.Total()
                 << " gate-ons in the emulation, too few to judge";
  }
  const fs::path sid = kSids / (oracle.tune + ".sid");
  if (!fs::exists(sid)) GTEST_SKIP() << "no " << sid;

  const std::string chip = "-k" + std::to_string(oracle.chip);
  const test::DumpResult r = test::Dump({sid.string(), "-a0", "-t60", chip});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string error;
  const auto ours = test::CountGateOns(r.out, &error);
  ASSERT_TRUE(ours) << error;
  RecordProperty("ours", ours->Total());
  RecordProperty("c64", oracle.count.Total());

  const double allowed = kTolerance * oracle.count.Total();
  const bool within = std::abs(ours->Total() - oracle.count.Total()) <= allowed;
  const std::string figures =
      "ours " + Counts(*ours) + ", C64 " + Counts(oracle.count) + " (gate-ons, voices 1-3)";
  if (kNotYetLikeC64.contains(oracle.tune)) {
    EXPECT_FALSE(within) << oracle.tune << " is now within 5 % of the C64: " << figures
                         << "; take it out of kNotYetLikeC64";
  } else {
    EXPECT_TRUE(within) << "more than 5 % apart: " << figures;
  }
}

const auto kName = [](const testing::TestParamInfo<Oracle>& info) {
  return info.param.tune + (info.param.chip > 1 ? "_chip" + std::to_string(info.param.chip) : "");
};
INSTANTIATE_TEST_SUITE_P(Shared, GateOnsLikeC64, testing::ValuesIn(ReadOracle(kOracleCounts)),
                         kName);
INSTANTIATE_TEST_SUITE_P(SharedWithKernal, GateOnsLikeC64,
                         testing::ValuesIn(ReadOracle(kOracleKernalCounts)), kName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(GateOnsLikeC64);

// When the gate-ons come, for the tunes that the real-time model plays (and electronic_transfer
// over 300 s, where a few cycles too many a timer period add up to frames): the emulation's
// gate-ons with our KERNAL, frame by frame (tools/oracle --gate-frames, NTSC tunes on an NTSC
// C64). At least 95 % of the emulation's gate-ons, and of ours, have a partner on the same
// voice within one frame, the emulation's frames taken at the offset where most do (0 to 2
// frames: its frame 0 lies one to two frames after the start).
struct GateFrames {
  std::string tune;
  int seconds = 60;
  int chip = 1;
  std::vector<test::GateOnAt> c64;
};

void PrintTo(const GateFrames& g, std::ostream* os) {
  *os << g.tune << " chip " << g.chip << ", " << g.seconds << " s";
}

// A header line, then tune, seconds, chip, frame and voice (1-3), tab-separated, grouped by
// tune, seconds and chip.
std::vector<GateFrames> ReadGateFrames(const fs::path& path) {
  std::vector<GateFrames> groups;
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line) || line != "tune\tseconds\tchip\tframe\tvoice") return groups;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    GateFrames row;
    test::GateOnAt at;
    if (!(fields >> row.tune >> row.seconds >> row.chip >> at.frame >> at.voice) || at.voice < 1 ||
        at.voice > 3) {
      return {};  // GateOnsWhenTheC64Plays.Present says so
    }
    --at.voice;
    if (groups.empty() || groups.back().tune != row.tune || groups.back().chip != row.chip ||
        groups.back().seconds != row.seconds) {
      groups.push_back(row);
    }
    groups.back().c64.push_back(at);
  }
  return groups;
}

// Pairs of gate-ons on the same voice at most one frame apart, each used once, with `ours`
// frames `shift` later than the emulation's.
int Paired(const std::vector<test::GateOnAt>& c64, const std::vector<test::GateOnAt>& ours,
           int shift) {
  std::vector<bool> used(ours.size(), false);
  int paired = 0;
  std::size_t from = 0;
  for (const test::GateOnAt& g : c64) {
    while (from < ours.size() && ours[from].frame - shift < g.frame - 1) ++from;
    for (std::size_t i = from; i < ours.size() && ours[i].frame - shift <= g.frame + 1; ++i) {
      if (!used[i] && ours[i].voice == g.voice) {
        used[i] = true;
        ++paired;
        break;
      }
    }
  }
  return paired;
}

class GateOnsWhenTheC64Plays : public testing::TestWithParam<GateFrames> {};

TEST_P(GateOnsWhenTheC64Plays, WithinOneFrame) {
  const GateFrames& c64 = GetParam();
  const fs::path sid = kSids / (c64.tune + ".sid");
  if (!fs::exists(sid)) GTEST_SKIP() << "no " << sid;
  const std::string seconds = "-t" + std::to_string(c64.seconds);
  const std::string chip = "-k" + std::to_string(c64.chip);
  const test::DumpResult r = test::Dump({sid.string(), "-a0", seconds, chip});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string error;
  const auto ours = test::GateOnFrames(r.out, &error);
  ASSERT_TRUE(ours) << error;
  int best = 0;
  for (int shift = 0; shift <= 2; ++shift) best = std::max(best, Paired(c64.c64, *ours, shift));
  const double c64_share = static_cast<double>(best) / static_cast<double>(c64.c64.size());
  const double our_share = static_cast<double>(best) / static_cast<double>(ours->size());
  EXPECT_GE(c64_share, 0.95) << best << " of the C64's " << c64.c64.size() << " gate-ons";
  EXPECT_GE(our_share, 0.95) << best << " of our " << ours->size() << " gate-ons";
}

INSTANTIATE_TEST_SUITE_P(SharedWithKernal, GateOnsWhenTheC64Plays,
                         testing::ValuesIn(ReadGateFrames(kOracleGateFrames)),
                         [](const testing::TestParamInfo<GateFrames>& info) {
                           return info.param.tune + "_chip" + std::to_string(info.param.chip) +
                                  "_" + std::to_string(info.param.seconds) + "s";
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(GateOnsWhenTheC64Plays);

TEST(GateOnsWhenTheC64Plays, Present) {
  if (!fs::is_directory(kSids)) GTEST_SKIP() << "no shared tunes in " << kSids;
  EXPECT_FALSE(ReadGateFrames(kOracleGateFrames).empty()) << kOracleGateFrames;
}

TEST(GateOnsLikeC64Counts, Present) {
  if (!fs::is_directory(kSids)) GTEST_SKIP() << "no shared tunes in " << kSids;
  for (const fs::path& file : {kOracleCounts, kOracleKernalCounts}) {
    SCOPED_TRACE(file.string());
    ASSERT_TRUE(fs::exists(file));
    std::string error;
    const std::vector<Oracle> rows = ReadOracle(file, &error);
    EXPECT_EQ(error, "");
    // Every chip of every shared tune has its counts, so none goes unjudged without a word.
    std::set<std::string> counted;
    for (const Oracle& row : rows) counted.insert(row.tune + " " + std::to_string(row.chip));
    for (const auto& entry : fs::directory_iterator(kSids)) {
      if (entry.path().extension() != ".sid") continue;
      const int chips = LoadTuneFile(entry.path().string()).chips.count;
      for (int chip = 1; chip <= chips; ++chip) {
        EXPECT_TRUE(counted.contains(entry.path().stem().string() + " " + std::to_string(chip)))
            << entry.path() << " has no emulation counts for chip " << chip;
      }
    }
  }
}

}  // namespace
}  // namespace siddump
