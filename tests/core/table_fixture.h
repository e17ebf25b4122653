// SPDX-License-Identifier: MIT
// Small dump tables for tests: lines of the dump program's width with chosen voice columns.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "table/line_store.h"

namespace tovarel::testing {

// One voice on one table line: the note ("C-4", "F#5", "...") and the control register
// byte as two characters ("41", "..").
struct VoiceCell {
  std::string note = "...";
  std::string control = "..";
};

// A 109-character table line with the three voices' columns filled in.
std::string TableLine(const std::array<VoiceCell, 3>& voices);
// A line where voice 0 has `note` and `control` and voices 1 and 2 are silent.
std::string Voice0Line(const std::string& note, const std::string& control);

// A whole table file: the five preamble lines, two headings, then `lines`.
std::string TableText(const std::vector<std::string>& lines);
// Loads `lines` as the table (after preamble and headings) into `store`.
void LoadLines(const std::vector<std::string>& lines, DumpStore& store);

}  // namespace tovarel::testing
