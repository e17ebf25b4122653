// SPDX-License-Identifier: MIT
#include "convert/conversion.h"

#include "convert/texts.h"

namespace tovarel {

std::optional<std::string_view> CheckConversionInputs(std::string_view outputPath,
                                                      std::uint16_t dumpLineCount) {
  if (outputPath.empty()) return texts::kSelectPatternFile;
  if (dumpLineCount == 0) return texts::kConvertSidFirst;
  return std::nullopt;
}

}  // namespace tovarel
