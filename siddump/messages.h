// SPDX-License-Identifier: MIT
// Every text that the dump program writes to standard error, in one place. Tests spell them
// out again, so a change here shows up as a failing test.
#ifndef SIDDUMP_MESSAGES_H_
#define SIDDUMP_MESSAGES_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace siddump::msg {

// Prefixes of the lines on standard error.
inline constexpr std::string_view kErrorPrefix = "Error: ";
inline constexpr std::string_view kWarningPrefix = "Warning: ";

// Opening and reading the file; the path and the system's text are appended.
inline constexpr std::string_view kCannotOpen = "cannot open the SID file";
inline constexpr std::string_view kCannotRead = "cannot read the SID file";
inline constexpr std::string_view kIsFolder = "the SID file is a folder";

// Header checks.
inline constexpr std::string_view kTooShort = "file too short for a PSID/RSID header";
inline constexpr std::string_view kBadMagic = "not a SID file (no PSID or RSID magic)";
inline constexpr std::string_view kBadVersion = "unknown PSID/RSID version (1 to 4 are known)";
inline constexpr std::string_view kDataOffsetInHeader = "data offset points into the header";
inline constexpr std::string_view kDataOffsetPastEnd =
    "data offset points past the end of the file";
inline constexpr std::string_view kNoLoadAddress =
    "load address 0 but fewer than two data bytes to read it from";
inline constexpr std::string_view kNoData = "the file holds no tune data";
inline constexpr std::string_view kPastMemoryEnd = "SID data continues past end of C64 memory";

// Header fields out of the format's range: a warning each, and the tune plays where it can.
// Each text is followed by the field's value where the line names it.
inline constexpr std::string_view kRsidPlay =
    "RSID header with a play address (the format asks for 0; RSID tunes install their own "
    "interrupt): $";
inline constexpr std::string_view kRsidSpeed =
    "RSID header with speed bits (the format asks for 0; RSID tunes set their own timing): $";
inline constexpr std::string_view kRsidLowLoad =
    "RSID loads below $07E8, over the screen and the system's work area: $";
inline constexpr std::string_view kRsidVersion1 =
    "RSID header of version 1 (RSID starts at version 2)";
inline constexpr std::string_view kOddDataOffset =
    "data offset other than the header size of its version: $";  // + 4 hex, " (expected $007C)"
inline constexpr std::string_view kBadSecondSid =
    "second SID address byte not one the format allows (even, $42-$7F or $E0-$FE), so no "
    "second SID: $";
inline constexpr std::string_view kBadThirdSid =
    "third SID address byte not one the format allows (even, $42-$7F or $E0-$FE, not the "
    "second SID's), so no third SID: $";
inline constexpr std::string_view kThirdWithoutSecond =
    "third SID address byte without a second SID, so no third SID: $";

// Running the tune.
inline constexpr std::string_view kInitLimit =
    "CPU executed a high number of instructions in init, breaking";
inline constexpr std::string_view kPlayLimit =
    "CPU executed abnormally high amount of instructions in playroutine, exiting";
inline constexpr std::string_view kPlayAddressZero =
    "SID has play address 0, reading from interrupt vector instead";
inline constexpr std::string_view kNewPlayAddress = "New play address is $";  // + 4 hex digits
inline constexpr std::string_view kNoPlayRoutine =
    "no play routine: play address 0, and init set no interrupt vector ($0314 or $FFFE)";
inline constexpr std::string_view kJamInInit = "CPU jammed in init: ";  // + opcode and address
inline constexpr std::string_view kJamInPlay = "CPU jammed in playroutine: ";
// A BRK that no vector of the tune's own handles; + "$" and 4 hex digits of its address.
inline constexpr std::string_view kBrkInInit = "CPU executed BRK in init at ";
inline constexpr std::string_view kBrkInPlay = "CPU executed BRK in playroutine at ";
// Real time: our driver's play call has not returned; play address, frames and pc follow.
inline constexpr std::string_view kPlayNotReturned =
    "CPU executed abnormally high amount of instructions in playroutine, exiting: the call of ";
// The per-frame calls together past what a C64 could execute in the dumped time.
inline constexpr std::string_view kCpuBudget =
    "CPU executed more than twice the cycles of a C64 in the dumped time, exiting";

inline constexpr std::string_view kBasicTune =
    "the tune is a BASIC program (RSID with the BASIC flag), which needs the C64's BASIC "
    "interpreter; it cannot be played here";
// Options and output.
inline constexpr std::string_view kCalibrationNote =
    "calibration note beyond B-7 ($DF), keeping the built-in note table";
// + ": " and the system's reason ("No space left on device") where it gave one.
inline constexpr std::string_view kWriteFailed = "cannot write the table to standard output";

// The command line; "<argument>: " comes first, the accepted range may follow.
inline constexpr std::string_view kUnknownOption = "unknown option (-? lists them)";
inline constexpr std::string_view kNeedsValue = "needs a value in the same argument";
inline constexpr std::string_view kNotANumber = "not a number";
inline constexpr std::string_view kOutOfRange = "out of range";
inline constexpr std::string_view kLowResNeedsSpacing = "needs -n with a spacing of 1 or more";
inline constexpr std::string_view kSecondFile = "a second SID file name (one tune at a time)";

inline constexpr std::string_view kVersion = "siddump " TOVAREL_VERSION " (Tovarel)\n";

inline constexpr std::string_view kUsage =
    "Usage: siddump <sidfile> [options]\n"
    "Plays a C64 SID tune (PSID or RSID) and prints the SID registers of every frame.\n"
    "\n"
    "Options (the value follows the letter: -a1, not -a 1):\n"
    "-a<n>     sub-tune, 0-based (accumulator for the init call), 0-255, default 0\n"
    "-c<hex>   recalibrate the note table: SID frequency of the calibration note,\n"
    "          $1-$FFFF (0x or $ allowed), default 0 (the built-in table)\n"
    "-d<hex>   calibration note as an absolute note byte ($80-$DF), default B0 (C-4)\n"
    "-f<n>     first frame to show, default 0 (earlier frames are played, not shown);\n"
    "          -f plus the frames of -t at most 180000\n"
    "-g        gate-ons within a frame: a gate switched off and on again between two\n"
    "          frame ends still shows as a gate-on on that frame's line\n"
    "-k<n>     SID chip to show, 1-3, default 1: 2 and 3 are the chips that a v3/v4\n"
    "          header declares beside $D400 (line 3 then names the chip and address)\n"
    "-l        low-resolution mode: show only every n-th frame (needs -n)\n"
    "-n<n>     separator line after every n frames; -n<n>,<m> alternates n and m\n"
    "          (0-180000; -n alone or 0: none)\n"
    "-o<n>     old-note sticky factor, 1-255, default 1 (higher shows vibrato as slides)\n"
    "-p<n>     draw every p-th separator with '=', 0-65535, default 0 (none)\n"
    "-r<n>     run model: -r1 a C64 in real time (CIA, VIC and interrupts), NTSC for\n"
    "          a tune whose header names NTSC alone, else PAL; -r0 init and play\n"
    "          called directly, play once a frame; by default real time for RSID\n"
    "          tunes, CIA-timed songs, play address 0 and NTSC tunes\n"
    "-s        show the time as M:SS.FF instead of the frame number\n"
    "-t<n>     seconds to dump, 1-3600, default 60 (50 frames a second)\n"
    "-z        add the CPU cycles and raster lines (PAL) of each frame: per frame, the\n"
    "          play call's; in real time, all cycles outside our idle loop (the tune's\n"
    "          code, its interrupts' entry and exit)\n"
    "-?, -h, --help   this text\n"
    "--version        the program's version\n"
    "--               ends the options: the next argument is the SID file, even where\n"
    "                 it starts with -\n"
    "\n"
    "The real-time C64 has CIA 1 and 2 (with the chips' own timer and interrupt delays),\n"
    "the VIC-II's raster and its interrupt, $01 banking and a KERNAL stand-in of our own\n"
    "(interrupt entry and exit, vectors), no ROM images.\n"
    "The VIC-II's bad lines stop the CPU at its first read from their cycle 12 to\n"
    "cycle 55 (40 to 43 cycles); sprite fetches are left out.\n";

// Whole messages, each from one format.
// "CPU executed BRK in playroutine at $800C in frame 663; the table ends there": the tune's end
// after frames of output, a warning; the table ends before the frame.
inline std::string BrkEndsText(const std::string& address, std::uint64_t frame) {
  return std::string(kBrkInPlay) + address + " in frame " + std::to_string(frame) +
         "; the table ends there";
}
// "song 5 is beyond the tune's 3 songs, playing it anyway".
inline std::string SongBeyondText(int song, int songs) {
  return "song " + std::to_string(song) + " is beyond the tune's " + std::to_string(songs) +
         " songs, playing it anyway";
}
// "the tune declares 2 SID chips; there is no chip 3".
inline std::string NoSuchChipText(int chips, int chip) {
  return "the tune declares " + std::to_string(chips) + (chips > 1 ? " SID chips" : " SID chip") +
         "; there is no chip " + std::to_string(chip);
}
// "the tune has 3 SID chips; the table shows chip 1 of 3 (-k<n> shows chip n)".
inline std::string FirstChipOnlyText(int chips) {
  return "the tune has " + std::to_string(chips) + " SID chips; the table shows chip 1 of " +
         std::to_string(chips) + " (-k<n> shows chip n)";
}

}  // namespace siddump::msg

#endif  // SIDDUMP_MESSAGES_H_
