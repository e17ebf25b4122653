// SPDX-License-Identifier: MIT
#include "convert/a2t_parts.h"

#include <algorithm>

namespace tovarel::a2t {

std::uint32_t PartCount(std::uint32_t rows) {
  return std::max<std::uint32_t>(1, (rows + kRowsPerModule - 1) / kRowsPerModule);
}

ConversionSettings PartTable(const DumpStore& whole, ConversionSettings settings, std::uint32_t k,
                             DumpStore& part) {
  part.Clear();
  for (std::size_t line = 0; line < kHeadingLines; ++line) part.Append(whole.Line(line));
  // A row's window never reaches into the next part: each part has whole rows of Speed lines.
  const std::uint64_t linesPerPart = std::uint64_t{kRowsPerModule} * settings.Speed;
  const std::uint64_t first = kHeadingLines + settings.LineSkip + linesPerPart * k;
  const std::uint64_t end = std::min<std::uint64_t>(whole.DumpLineCount, first + linesPerPart);
  for (std::uint64_t line = first; line < end; ++line) part.Append(whole.Line(line));
  return ConversionSettings{settings.Speed, 0};
}

}  // namespace tovarel::a2t
