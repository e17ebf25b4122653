// SPDX-License-Identifier: MIT
#include "table_fixture.h"

namespace tovarel::testing {

std::string TableLine(const std::array<VoiceCell, 3>& voices) {
  std::string line(109, ' ');
  line[0] = '|';
  line[108] = '|';
  for (std::size_t v = 0; v < 3; ++v) {
    const std::size_t d = 28 * v;
    line.replace(16 + d, 3, voices[v].note.substr(0, 3));
    line.replace(24 + d, 2, voices[v].control.substr(0, 2));
  }
  return line;
}

std::string Voice0Line(const std::string& note, const std::string& control) {
  return TableLine({VoiceCell{note, control}, VoiceCell{}, VoiceCell{}});
}

std::string TableText(const std::vector<std::string>& lines) {
  std::string text =
      "Load address: $1000 Init address: $1000 Play address: $1003\n"
      "Calling initroutine with subtune 0\n"
      "Calling playroutine for 3000 frames, starting from frame 0\n"
      "Middle C frequency is $1168\n"
      "\n"
      "| Frame | heading 1\n"
      "+-------+ heading 2\n";
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

void LoadLines(const std::vector<std::string>& lines, DumpStore& store) {
  LoadDumpTableFromBytes(TableText(lines), store);
}

}  // namespace tovarel::testing
