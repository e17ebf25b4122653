// SPDX-License-Identifier: MIT
// The note table: 96 SID frequencies, C-0 to B-7 (index = octave * 12 + semitone), either the
// built-in PAL table or one recalibrated from a given note's frequency.
#ifndef SIDDUMP_NOTES_H_
#define SIDDUMP_NOTES_H_

#include <array>
#include <cstdint>

namespace siddump {

inline constexpr int kNoteCount = 96;
inline constexpr int kMiddleC = 48;  // C-4, absolute note byte $B0
using NoteTable = std::array<std::uint16_t, kNoteCount>;

const NoteTable& BuiltInNotes();

// Entry i = floor(freq * 2^((i - note) / 12)), capped at $FFFF. `note` is the calibration note
// without bit 7 and must be below kNoteCount.
NoteTable CalibratedNotes(std::uint32_t freq, std::uint32_t note);

// The nearest entry to `freq`, scanning from C-0: a later entry wins only when strictly
// nearer, so a tie goes to the lower note. When `remembered` becomes the best so far, its
// distance is divided by `sticky` (>= 1), which keeps a vibrato on its note.
int NearestNote(const NoteTable& table, std::uint16_t freq, int remembered, std::uint32_t sticky);

// The same without the sticky factor (sticky 1, any remembered note), found by halving the
// table in seven steps instead of measuring all 96 entries. The answer equals NearestNote's for
// a table whose entries never fall, which the built-in table and every recalibrated one are.
int NearestNoteSorted(const NoteTable& table, std::uint16_t freq);

// "C-", "C#", ... "B-" for semitones 0..11.
inline constexpr std::array<const char*, 12> kNoteNames = {"C-", "C#", "D-", "D#", "E-", "F-",
                                                           "F#", "G-", "G#", "A-", "A#", "B-"};

}  // namespace siddump

#endif  // SIDDUMP_NOTES_H_
