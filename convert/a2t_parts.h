// SPDX-License-Identifier: MIT
// A long conversion as several A2T modules of at most 64 patterns each. A module's header
// describes 64 patterns and the tracker plays no further one, so a tune of more than 4,096
// rows keeps all its notes playable only when cut into parts: part k holds rows 4,096 * k to
// 4,096 * k + 4,095 of the whole, each part a complete module of its own.
//
//   for (std::uint32_t k = 0; k < a2t::PartCount(rows); ++k) {
//     const ConversionSettings s = a2t::PartTable(store, settings, k, part);
//     a2t::WriteA2tModule(out[k], part, s, crc);
//   }
#pragma once

#include <cstdint>

#include "convert/a2t_writer.h"
#include "convert/conversion.h"
#include "table/line_store.h"

namespace tovarel::a2t {

inline constexpr std::uint32_t kRowsPerModule = kRows * kMinPatterns;  // 4,096
static_assert(kRowsPerModule == 4096);

// The modules that `rows` converted rows need: one per 4,096 rows, at least one.
std::uint32_t PartCount(std::uint32_t rows);

// Makes `part` the table of part `k` of `whole`: the two headings, then the lines of the
// part's rows. Returns the settings that convert it: the same speed, no lines skipped.
ConversionSettings PartTable(const DumpStore& whole, ConversionSettings settings, std::uint32_t k,
                             DumpStore& part);

}  // namespace tovarel::a2t
