// SPDX-License-Identifier: MIT
// The dump line store: the dump program's table as the converters read it.
//
//   tovarel::DumpStore store;                 // one block of 45,001 slots, set aside once
//   tovarel::LoadDumpTable("tune.txt", store); // drops the five preamble lines
//   char c = store.CharAt(2, 17);             // line 2, position 17 (counted from 1)
//
// Reading rule: a slot at or after DumpLineCount reads as an empty line, and a position
// past a line's end as a blank, so nothing of an earlier, longer table ever shows through.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>

namespace tovarel {

inline constexpr std::size_t kDumpSlotCount = 45001;  // a 900-second dump has 45,002 lines
inline constexpr std::size_t kDumpLineWidth = 110;    // characters kept of each line
inline constexpr int kDroppedLines = 5;               // the dump program's preamble
inline constexpr char kCtrlZ = 26;                    // ends a text file where it stands
// The table lines the store keeps before the first frame: the two heading lines. Pattern rows
// start after them.
inline constexpr std::size_t kHeadingLines = 2;

// What a line shows of one voice, read from its characters once, when the line is stored,
// under the reading rule (a blank past the line's end). A field of dots (unchanged since the
// last line that showed it) is not shown and its value is 0.
struct VoiceCells {
  // Digit values of the control register's two characters, as the note rule reads them:
  // 0-15 for a hex digit of either case, 8 for anything else (a dot reads as noise, no gate).
  std::uint8_t controlHigh = 8, controlLow = 8;
  std::uint8_t control = 0;  // where shown
  std::uint8_t attackDecay = 0, sustainRelease = 0;
  std::uint16_t frequency = 0;
  std::uint16_t pulse = 0;  // 12 bits
  // The note column: semitone (C = 0) + 1 for '#' + 12 * the octave digit's value as above, or
  // 127 where the letter is no note name.
  std::uint8_t note = 127;
  std::uint8_t flags = 0;  // the k* bits below

  static constexpr std::uint8_t kControlShown = 1 << 0;
  static constexpr std::uint8_t kAttackDecayShown = 1 << 1;
  static constexpr std::uint8_t kSustainReleaseShown = 1 << 2;
  static constexpr std::uint8_t kPulseShown = 1 << 3;
  static constexpr std::uint8_t kFrequencyShown = 1 << 4;   // all four digits
  static constexpr std::uint8_t kFrequencyDigit = 1 << 5;   // its first character a hex digit
  static constexpr std::uint8_t kNoteHeld = 1 << 6;         // '(' before the note
  static constexpr std::uint8_t kNoteBlankBefore = 1 << 7;  // ' ' before the note

  bool Shown(std::uint8_t flag) const { return (flags & flag) != 0; }
};

// Left uninitialised on purpose: only slots below DumpLineCount are ever read, and a load
// writes each slot whole before counting it. The store's slots are raw memory (VoiceCells'
// defaults would have every one of them written, 6.6 MB, for each table), so that a table
// touches only the pages of its own lines.
struct DumpSlot {
  std::uint8_t length;  // characters stored, 0..110
  std::array<char, kDumpLineWidth> chars;
  std::array<VoiceCells, 3> voices;  // parsed from `chars` as the slot is stored
};

class DumpStore {
 public:
  DumpStore();

  // Slots 0..DumpLineCount-1 hold the current table; 0 means no table is loaded.
  std::uint16_t DumpLineCount = 0;

  // The slot's line under the reading rule (empty at or after DumpLineCount).
  std::string_view Line(std::size_t slot) const;
  // The character at `position` (from 1) of line `slot`; a blank past the line's end, in a
  // slot at or after DumpLineCount, and for position 0.
  char CharAt(std::size_t slot, std::size_t position) const;
  // Voice `voice` (0..2) of line `slot`, as parsed when it was stored; the cells of an empty
  // line at or after DumpLineCount.
  const VoiceCells& Voice(std::size_t slot, std::size_t voice) const {
    return slot < DumpLineCount ? DumpLines[slot].voices[voice] : kBlankVoice;
  }

  // Loading: start afresh, then append lines one by one. Append keeps the first 110
  // characters and returns false (storing nothing) once all 45,001 slots are filled.
  void Clear() { DumpLineCount = 0; }
  bool Append(std::string_view line);

 private:
  static const VoiceCells kBlankVoice;
  // The 45,001 slots, allocated once with the store; a load only overwrites them.
  struct FreeSlots {
    void operator()(DumpSlot* first) const { ::operator delete(first); }
  };
  std::unique_ptr<DumpSlot[], FreeSlots> DumpLines;
};

// Cuts text into lines the way the dump table is read: a line ends at LF; a CR is never
// stored (before LF it belongs to the break, alone it is dropped); Ctrl-Z ends the file;
// a break at the very end adds no empty line. After the second heading line (the first one
// stored that starts with '+'), separator lines (siddump -n: '+', then only '-', '=' and '+')
// are not stored, since they are no frames.
// Feed the bytes in any number of pieces.
class DumpTableParser {
 public:
  // The store is cleared when the five preamble lines have been read, or at Finish().
  explicit DumpTableParser(DumpStore& store);
  void Feed(std::string_view bytes);
  void Finish();  // stores a last line without a break
  // True once Ctrl-Z was seen or the store is full: further bytes are not read.
  bool Done() const { return done_; }

 private:
  void AddToLine(const char* chars, std::size_t count);
  void EndLine();
  void StartTable();

  DumpStore& store_;
  int dropped_ = 0;        // preamble lines dropped so far
  bool started_ = false;   // the store was cleared for this table
  bool ruleSeen_ = false;  // the second heading line is stored
  bool inLine_ = false;
  bool done_ = false;
  std::size_t length_ = 0;
  std::array<char, kDumpLineWidth> line_{};
};

// Loads the bytes of a whole table into the store (for tests and in-memory tables).
void LoadDumpTableFromBytes(std::string_view bytes, DumpStore& store);

// Opens and reads the TXT file at `path` into the store. Throws IoError when the file cannot
// be opened (the store keeps the earlier table), cannot be read (the store holds the lines
// read before the failure) or cannot be closed (the store is complete).
void LoadDumpTable(const std::string& path, DumpStore& store);

}  // namespace tovarel
