// SPDX-License-Identifier: MIT
// The dump table's text layout, written once for the dump program that prints it, the store
// that keeps it, the converters that read it and the tests that count in it. A frame line:
//
//   |     0 | 2711 (D-5 BE) 1A 0F00 000 | 3A89  ... ..  00 0A26 00F | ... | FCut RC Typ V |
//   0       8 10                          38                          66    94
//
// "| frame | " and then one block of 28 characters per voice: frequency (4 hex digits), note
// (either "(D-5 BE)" for a note held without a new gate, or " D-5 BE " where the gate
// opened), control register (2 hex), attack/decay and sustain/release (2 hex each) and pulse
// width (3 hex), each field dots where it is unchanged since the last line that showed it;
// then the filter block. With the cycles column a line is 13 characters longer.
#pragma once

#include <cstddef>

namespace tovarel::table_layout {

inline constexpr std::size_t kLineWidth = 109;   // a frame line, from '|' to '|'
inline constexpr std::size_t kCyclesWidth = 13;  // "| CCCC RR BB " before the last '|'
inline constexpr std::size_t kLineWithCycles = kLineWidth + kCyclesWidth;
inline constexpr std::size_t kFirstVoice = 10;  // where voice 1's block starts (from 0)
inline constexpr std::size_t kVoiceWidth = 28;  // one voice block, its "| " included
inline constexpr std::size_t kVoices = 3;
inline constexpr std::size_t kFilter = kFirstVoice + kVoices * kVoiceWidth;

// Fields within a voice block, from its first character.
inline constexpr std::size_t kFrequency = 0;   // four hex digits
inline constexpr std::size_t kNoteOpen = 5;    // '(' of a note held without a new gate
inline constexpr std::size_t kNoteLetter = 6;  // "C".."B", then '#' or '-', then the octave
inline constexpr std::size_t kNoteSharp = 7;
inline constexpr std::size_t kNoteOctave = 8;
inline constexpr std::size_t kControl = 14;      // two hex digits: waveform bits, then gate
inline constexpr std::size_t kAttackDecay = 17;  // two hex digits
inline constexpr std::size_t kSustainRelease = 19;
inline constexpr std::size_t kPulse = 22;  // three hex digits, 12 bits

// Where field `field` of voice `voice` (from 0) stands on a line, from 0.
constexpr std::size_t VoiceField(std::size_t voice, std::size_t field) {
  return kFirstVoice + voice * kVoiceWidth + field;
}

static_assert(kFilter == 94);
static_assert(VoiceField(0, kControl) == 24 && VoiceField(2, kPulse) == 88);
static_assert(kPulse + 3 + 3 == kVoiceWidth);  // the pulse, a blank, "| "

}  // namespace tovarel::table_layout
