// SPDX-License-Identifier: MIT
// The memo text of a loaded table and the mapping of the first-row highlight, whose
// positions count two characters per line break, onto a view with one per break.
#include "table/memo_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tovarel {
namespace {

// The oracle: the same text written with CR LF breaks, cut at a double-break position, and
// measured again with single breaks.
std::size_t Oracle(const std::vector<std::size_t>& lengths, std::size_t position) {
  std::string crlf;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    crlf += std::string(lengths[i], 'x');
    if (i + 1 < lengths.size()) crlf += "\r\n";
  }
  std::string prefix = crlf.substr(0, std::min(position, crlf.size()));
  if (!prefix.empty() && prefix.back() == '\r') prefix.pop_back();  // inside a break
  std::size_t single = 0;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (prefix[i] == '\r') continue;
    ++single;
  }
  return single;
}

TEST(SingleBreakPosition, MatchesTheCrLfTextAtEveryPosition) {
  const std::vector<std::vector<std::size_t>> texts = {
      {}, {0}, {5}, {0, 0, 0}, {3, 0, 7, 1, 0}, {109, 109, 109, 0}};
  for (const auto& lengths : texts) {
    std::size_t total = 0;
    for (std::size_t l : lengths) total += l + 2;
    for (std::size_t p = 0; p <= total + 5; ++p) {
      EXPECT_EQ(SingleBreakPosition(lengths, p), Oracle(lengths, p))
          << "position " << p << " in a text of " << lengths.size() << " lines";
    }
  }
}

// 200 table lines of 109 characters and the empty line after the last break.
std::vector<std::size_t> FullView() {
  std::vector<std::size_t> lengths(kViewLineCount, 109);
  lengths.push_back(0);
  return lengths;
}

TEST(FirstRowSelection, CoversWholeLinesOfTheFirstRow) {
  struct Case {
    int lineSkip, speed;
    std::size_t startLine, endLine;  // the selection runs from the start of one memo line
  };                                 // to the start of another
  const Case cases[] = {
      {0, 6, 2, 8},        // the defaults: memo lines 2 to 7
      {0, 1, 2, 3},        // speed 1: one line
      {3, 15, 5, 20},      // speed 15
      {197, 6, 199, 200},  // only the last table line, up to the end of the text
      {198, 6, 200, 200},  // nothing: the caret at the end
      {255, 15, 200, 200},
  };
  const auto lengths = FullView();
  for (const Case& c : cases) {
    const ViewSelection s = FirstRowSelection(lengths, static_cast<std::uint8_t>(c.lineSkip),
                                              static_cast<std::uint8_t>(c.speed));
    EXPECT_EQ(s.start, c.startLine * 110) << "skip " << c.lineSkip << " speed " << c.speed;
    EXPECT_EQ(s.end, c.endLine * 110) << "skip " << c.lineSkip << " speed " << c.speed;
  }
}

TEST(FirstRowSelection, ShortLinesMoveTheHighlightButNeverPastTheText) {
  // 30 lines of 10 characters: character 222 lies in line 18 (18 * 12 = 216), column 6, and
  // character 333 in line 27 (324), column 9.
  const std::vector<std::size_t> lengths(30, 10);
  ViewSelection s = FirstRowSelection(lengths, 0, 1);
  EXPECT_EQ(s.start, 18u * 11 + 6);
  EXPECT_EQ(s.end, 27u * 11 + 9);
  // Past the text (30 * 10 + 29 breaks): the end of the text.
  s = FirstRowSelection(lengths, 0, 15);
  EXPECT_EQ(s.end, 329u);
  s = FirstRowSelection(lengths, 255, 15);
  EXPECT_EQ(s.start, 329u);
  EXPECT_EQ(s.end, 329u);
}

TEST(MemoTableText, ShowsTwoHundredLinesOfTheCurrentTableOnly) {
  DumpStore store;
  for (int i = 0; i < 300; ++i) store.Append("line " + std::to_string(i));
  std::string text = MemoTableText(store);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 200);
  EXPECT_EQ(text.substr(0, 14), "line 0\nline 1\n");
  EXPECT_NE(text.find("\nline 199\n"), std::string::npos);
  EXPECT_EQ(text.find("line 200"), std::string::npos);

  // A later, shorter table shows empty lines where the earlier one had lines.
  store.Clear();
  store.Append(std::string(120, 'y'));
  text = MemoTableText(store);
  EXPECT_EQ(text, std::string(110, 'y') + std::string(200, '\n'));
}

}  // namespace
}  // namespace tovarel
