// SPDX-License-Identifier: MIT
// The table view's arithmetic, free of any toolkit.
//
// The memo shows the first 200 store lines. The first-row highlight is placed by character
// positions that count every line as its characters plus a two-character line break (CR LF):
// a table line of 109 characters takes 111. A text view that keeps one character per break
// needs those positions mapped line by line:
//
//   std::vector<std::size_t> lengths = ...;            // the memo's lines, last one included
//   tovarel::ViewSelection s = tovarel::FirstRowSelection(lengths, lineSkip, speed);
//   // select s.start .. s.end in the view, caret at s.end
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "common/table_layout.h"
#include "table/line_store.h"

namespace tovarel {

inline constexpr std::size_t kViewLineCount = 200;  // store lines shown in the memo
inline constexpr std::size_t kBreakWidth = 2;       // CR LF, as the highlight counts a break
// The highlight assumes a frame line's width for every line.
inline constexpr std::size_t kHighlightLineWidth = table_layout::kLineWidth + kBreakWidth;

// The memo text for a loaded table: store slots 0..199 under the reading rule, each followed
// by '\n', so the text ends in an empty line. Bytes are kept as they are (one character
// each).
std::string MemoTableText(const DumpStore& store);

// A position in text that counts kBreakWidth characters per line break, mapped onto the same
// text with one character per break. `lineLengths` are the lengths of all lines, each but the
// last followed by a break. A position inside a break maps to the end of its line; a position
// past the end of the text maps to the end of the text.
std::size_t SingleBreakPosition(std::span<const std::size_t> lineLengths,
                                std::size_t doubleBreakPosition);

// The selection of the first pattern row, in single-break positions: it begins at character
// (LineSkip + 2) * 111 of the double-break text and is Speed * 111 characters long.
struct ViewSelection {
  std::size_t start = 0;
  std::size_t end = 0;  // the caret; end >= start
};
ViewSelection FirstRowSelection(std::span<const std::size_t> lineLengths, std::uint8_t lineSkip,
                                std::uint8_t speed);

}  // namespace tovarel
