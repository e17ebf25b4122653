// SPDX-License-Identifier: MIT
// The conversion's own texts, shown by the window and by tovarel-convert alike: what the
// conversion refuses to start without, and the word that it is done.
#pragma once

#include <string_view>

namespace tovarel::texts {

// The two converters.
inline constexpr std::string_view kSelectPatternFile = "Please select a Pattern-File";
inline constexpr std::string_view kConvertSidFirst = "Please convert a SID file";
inline constexpr std::string_view kConversionDone = "Conversion done";

}  // namespace tovarel::texts
