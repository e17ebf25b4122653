// What our default table plays against what a C64 plays: for every shared tune, the gate-ons of
// song 1 in 60 s, counted in our table (-a0 -t60) and in a full C64 emulation's registers taken
// once per frame (tools/oracle, its counts checked in beside it). Counts, not lines: the
// emulation's sampling is approximate at frame edges, so each tune's total may differ by 5 %.
#include <gtest/gtest.h>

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
#include "tiny_tune.h"

namespace siddump {
namespace {

namespace fs = std::filesystem;

const fs::path kSids = fs::path(TOVAREL_SHARED_DIR) / "sids";
const fs::path kOracleCounts = ORACLE_COUNTS;

// Below this many gate-ons in the emulation, a tune has too few notes for a 5 % judgement.
constexpr int kFewestGateOns = 20;
constexpr double kTolerance = 0.05;

// Tunes whose counts the emulation cannot judge, with the reason.
const std::map<std::string, std::string> kNotJudged = {
    {"oversample_3", "plays samples through the volume register"},
    {"darwin", "plays samples through the volume register"},
    {"c_prg_ex01_basic", "a BASIC program: the emulation, without ROMs, runs no BASIC"},
    {"electronic_transfer",
     "the emulation, without ROMs, stops on an illegal instruction at 3.9 s"},
};

// Tunes that our dump does not yet play as a C64 does, so that their counts are expected
// outside the tolerance: f1_simulator (its own interrupt handler) gives a quarter of the
// emulation's gate-ons, and its voices 1 and 2 start at frame 161 instead of 7. A tune that
// comes within the tolerance fails here, so that it is taken out of this set.
const std::set<std::string> kNotYetLikeC64 = {
    "f1_simulator",
};

struct Oracle {
  std::string tune;
  test::GateOns count;
};

void PrintTo(const Oracle& o, std::ostream* os) { *os << o.tune; }

// The emulation's counts: a header line, then tune, total and the three voices, tab-separated.
// Returns nothing where the file is absent; a malformed file gives `error`.
std::vector<Oracle> ReadOracle(std::string* error = nullptr) {
  std::vector<Oracle> rows;
  std::ifstream in(kOracleCounts);
  if (!in) return rows;
  std::string line;
  if (!std::getline(in, line) || line != "tune\tgate_ons\tvoice1\tvoice2\tvoice3") {
    if (error) *error = "unexpected header: " + line;
    return {};
  }
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Oracle row;
    int total = -1;
    if (!(fields >> row.tune >> total >> row.count.voice[0] >> row.count.voice[1] >>
          row.count.voice[2]) ||
        total != row.count.Total()) {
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
  if (const auto it = kNotJudged.find(oracle.tune); it != kNotJudged.end()) {
    GTEST_SKIP() << oracle.tune << ": not judged, " << it->second;
  }
  if (oracle.count.Total() <= kFewestGateOns) {
    GTEST_SKIP() << oracle.tune << ": " << oracle.count.Total()
                 << " gate-ons in the emulation, too few to judge";
  }
  const fs::path sid = kSids / (oracle.tune + ".sid");
  if (!fs::exists(sid)) GTEST_SKIP() << "no " << sid;

  const test::DumpResult r = test::Dump({sid.string(), "-a0", "-t60"});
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

INSTANTIATE_TEST_SUITE_P(Shared, GateOnsLikeC64, testing::ValuesIn(ReadOracle()),
                         [](const testing::TestParamInfo<Oracle>& info) {
                           return info.param.tune;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(GateOnsLikeC64);

TEST(GateOnsLikeC64Counts, Present) {
  if (!fs::exists(kOracleCounts)) GTEST_SKIP() << "no emulation counts in " << kOracleCounts;
  if (!fs::is_directory(kSids)) GTEST_SKIP() << "no shared tunes in " << kSids;
  std::string error;
  const std::vector<Oracle> rows = ReadOracle(&error);
  EXPECT_EQ(error, "");
  // Every shared tune has its counts, so none goes unjudged without a word.
  std::set<std::string> counted;
  for (const Oracle& row : rows) counted.insert(row.tune);
  for (const auto& entry : fs::directory_iterator(kSids)) {
    if (entry.path().extension() != ".sid") continue;
    EXPECT_TRUE(counted.contains(entry.path().stem().string()))
        << entry.path() << " has no emulation counts";
  }
}

}  // namespace
}  // namespace siddump
