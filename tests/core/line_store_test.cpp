// SPDX-License-Identifier: MIT
#include "table/line_store.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tovarel {
namespace {

const std::string kPreamble = "p1\np2\np3\np4\n\n";

std::vector<std::string> StoredLines(const DumpStore& store) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < store.DumpLineCount; ++i) lines.emplace_back(store.Line(i));
  return lines;
}

struct LineRuleCase {
  const char* name;
  std::string text;
  std::vector<std::string> expected;
};

void PrintTo(const LineRuleCase& c, std::ostream* os) {
  *os << c.name << " (" << c.text.size() << " bytes, " << c.expected.size() << " lines)";
}

class LineRules : public ::testing::TestWithParam<LineRuleCase> {};

TEST_P(LineRules, CutsTheFileIntoStoredLines) {
  const LineRuleCase& c = GetParam();
  DumpStore store;
  LoadDumpTableFromBytes(c.text, store);
  EXPECT_EQ(StoredLines(store), c.expected);

  // The same bytes fed one at a time (a CR and its LF in different reads) give the same.
  DumpStore pieces;
  DumpTableParser parser(pieces);
  for (char ch : c.text) parser.Feed(std::string_view(&ch, 1));
  parser.Finish();
  EXPECT_EQ(StoredLines(pieces), c.expected);
}

const std::string k110(110, 'x');
const std::string k111 = std::string(110, 'y') + "z";

INSTANTIATE_TEST_SUITE_P(
    Table, LineRules,
    ::testing::Values(
        LineRuleCase{"LfLines", kPreamble + "a\nb\n", {"a", "b"}},
        LineRuleCase{"CrLfLines", "1\r\n2\r\n3\r\n4\r\n5\r\na\r\nb\r\n", {"a", "b"}},
        LineRuleCase{"NoBreakAfterLastLine", kPreamble + "a\nb", {"a", "b"}},
        LineRuleCase{"EmptyLineIsStoredAndCounted", kPreamble + "a\n\nb\n", {"a", "", "b"}},
        LineRuleCase{"LoneCrIsDroppedAndDoesNotBreak", kPreamble + "a\rb\n", {"ab"}},
        LineRuleCase{"LoneCrLinesReadAsOneDroppedLine", "1\r2\r3\r4\r5\r6\r7\r8\r", {}},
        LineRuleCase{"CrAfterFinalBreakStartsAnEmptyLine", kPreamble + "a\n\r", {"a", ""}},
        LineRuleCase{"CtrlZEndsTheFile",
                     kPreamble + "a\nb\x1A"
                                 "c\nd\n",
                     {"a", "b"}},
        LineRuleCase{"CtrlZAtStartOfSixthLine",
                     kPreamble + "\x1A"
                                 "a\n",
                     {}},
        LineRuleCase{"SixLinesGiveOne", kPreamble + "sixth", {"sixth"}},
        LineRuleCase{"FiveLinesGiveNone", kPreamble, {}},
        LineRuleCase{"FewerThanFiveLines", "1\n2\n", {}}, LineRuleCase{"EmptyFile", "", {}},
        LineRuleCase{"LineOf110IsStoredWhole", kPreamble + k110 + "\nnext\n", {k110, "next"}},
        LineRuleCase{"LineOf111KeepsItsFirst110",
                     kPreamble + k111 + "\nnext\n",
                     {std::string(110, 'y'), "next"}},
        LineRuleCase{"BytesAreNotConverted", kPreamble + "\xE4\t\x01\n", {"\xE4\t\x01"}},
        // The headings are kept; separator lines after them (-n, '=' with -p) are no frames.
        LineRuleCase{"SeparatorsAfterTheHeadingsAreSkipped",
                     kPreamble + "| Frame |\n+-------+---+\nf0\n+-------+---+\r\nf1\n"
                                 "+=======+===+\nf2\n+ text +\n",
                     {"| Frame |", "+-------+---+", "f0", "f1", "f2", "+ text +"}},
        // Below a warning line that an older dump program printed, the headings are lower.
        LineRuleCase{"SeparatorsAfterLowerHeadingsAreSkipped",
                     kPreamble + "Warning\n| Frame |\n+---+\nf0\n+---+\nf1\n",
                     {"Warning", "| Frame |", "+---+", "f0", "f1"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DumpStore, ReadingRuleHidesAnEarlierLongerTable) {
  DumpStore store;
  LoadDumpTableFromBytes(kPreamble + "first long line\nsecond\nthird\n", store);
  ASSERT_EQ(store.DumpLineCount, 3);
  LoadDumpTableFromBytes(kPreamble + "ab\n", store);
  ASSERT_EQ(store.DumpLineCount, 1);
  EXPECT_EQ(store.Line(0), "ab");
  EXPECT_EQ(store.CharAt(0, 1), 'a');
  EXPECT_EQ(store.CharAt(0, 3), ' ') << "position past the line's end reads as a blank";
  EXPECT_EQ(store.CharAt(0, 0), ' ');
  EXPECT_EQ(store.Line(1), "") << "slot at the count reads empty, not 'second'";
  EXPECT_EQ(store.CharAt(1, 1), ' ');
  EXPECT_EQ(store.CharAt(kDumpSlotCount + 5, 1), ' ');
}

TEST(DumpStore, LongerTableKeepsItsFirst45001Lines) {
  std::string text = kPreamble;
  for (int i = 0; i < 45003; ++i) text += std::to_string(i) + "\n";
  DumpStore store;
  LoadDumpTableFromBytes(text, store);
  ASSERT_EQ(store.DumpLineCount, 45001);
  EXPECT_EQ(store.Line(0), "0");
  EXPECT_EQ(store.Line(45000), "45000");
}

}  // namespace
}  // namespace tovarel
