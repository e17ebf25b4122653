// SPDX-License-Identifier: MIT
// What both converters share: the settings they read and the checks made before any file
// is touched.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tovarel {

// The two pattern file formats the writers make.
enum class OutputFormat { kA2t, kSng };

// Table lines per pattern row: the range both programs offer and the window's default.
inline constexpr std::uint8_t kMinSpeed = 1;
inline constexpr std::uint8_t kMaxSpeed = 15;
inline constexpr std::uint8_t kDefaultSpeed = 6;

struct ConversionSettings {
  std::uint8_t Speed = kDefaultSpeed;  // table lines per pattern row, kMinSpeed..kMaxSpeed
  std::uint8_t LineSkip = 0;           // table lines skipped before the first row, 0..255
};

// The message the user sees instead of a conversion, or nothing when it may run:
// an empty output path first, then an empty store.
std::optional<std::string_view> CheckConversionInputs(std::string_view outputPath,
                                                      std::uint16_t dumpLineCount);

}  // namespace tovarel
