// SPDX-License-Identifier: MIT
#include "table/memo_view.h"

#include <algorithm>

namespace tovarel {

std::string MemoTableText(const DumpStore& store) {
  std::string text;
  text.reserve(kViewLineCount * (kDumpLineWidth + 1));
  for (std::size_t slot = 0; slot < kViewLineCount; ++slot) {
    text += store.Line(slot);
    text += '\n';
  }
  return text;
}

std::size_t SingleBreakPosition(std::span<const std::size_t> lineLengths,
                                std::size_t doubleBreakPosition) {
  std::size_t doubleStart = 0;  // where the current line begins, two characters per break
  std::size_t singleStart = 0;  // the same, one character per break
  for (std::size_t i = 0; i < lineLengths.size(); ++i) {
    const std::size_t length = lineLengths[i];
    const std::size_t offset = doubleBreakPosition - doubleStart;
    const bool last = i + 1 == lineLengths.size();
    if (offset <= length) return singleStart + offset;
    // Inside this line's break, or past the end of the text after the last line.
    if (last || offset < length + kBreakWidth) return singleStart + length;
    doubleStart += length + kBreakWidth;
    singleStart += length + 1;
  }
  return 0;  // no lines: an empty text
}

ViewSelection FirstRowSelection(std::span<const std::size_t> lineLengths, std::uint8_t lineSkip,
                                std::uint8_t speed) {
  const std::size_t start = (std::size_t{lineSkip} + kHeadingLines) * kHighlightLineWidth;
  const std::size_t length = std::size_t{speed} * kHighlightLineWidth;
  ViewSelection selection;
  selection.start = SingleBreakPosition(lineLengths, start);
  selection.end = std::max(selection.start, SingleBreakPosition(lineLengths, start + length));
  return selection;
}

}  // namespace tovarel
