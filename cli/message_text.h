// SPDX-License-Identifier: MIT
// How tovarel-convert puts names and numbers into its messages and its JSON report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tovarel::cli {

// Every line on standard error starts with this.
inline constexpr std::string_view kPrefix = "tovarel-convert: ";

// A name as it appears in a message: as it is, or quoted with C escapes when it holds a
// control character, a quote or a backslash, so that every message stays one line.
std::string Shown(std::string_view name);
// Any other text of a message: control characters become blanks.
std::string OneLine(std::string_view text);
// 45001 -> "45,001".
std::string Grouped(std::uint64_t n);
// "1 note event", "2 note events": the count, a blank and the noun, plural unless 1.
std::string Counted(std::uint64_t n, std::string_view singular, std::string_view plural);
// Whole warnings, each from one format:
// "chip 3 voice 3 has no channel in an SNG song: 25 notes not written".
std::string SngNoChannelText(std::uint64_t notes);
// "--chips 3: the tune declares 2 SID chips, converting 2".
std::string FewerChipsText(int asked, int declared, int converted);
// "9 parts of an earlier split stay beside the 2 written: a-3.a2t, ..., a-11.a2t" (`names`
// as shown, separated by ", ").
std::string OlderPartsText(std::uint64_t older, std::uint64_t written, std::string_view names);
// "the header counts 65,535 songs, more than the format's 256: songs 257 to 65,535 are not
// converted".
std::string SongsBeyondText(std::uint64_t headerSongs, int converted);

// A JSON string (quotes included) that is valid UTF-8 whatever `s` holds: valid UTF-8
// sequences stay as they are, control characters, quotes and backslashes are escaped, and
// every byte that is not part of a valid UTF-8 sequence becomes the escape of the code point
// of the same number (\u0080 to \u00FF), which reads right for the Latin-1 names that older
// file systems hold.
std::string JsonString(std::string_view s);

}  // namespace tovarel::cli
