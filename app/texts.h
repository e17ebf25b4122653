// SPDX-License-Identifier: MIT
// The window's texts: its captions, the message boxes' texts, the file dialogs' filters and
// questions, and the memo's instruction text. Tests spell them out again on purpose, so a
// changed character here fails a test.
#pragma once

#include <array>
#include <string_view>

namespace tovarel::texts {

// Window and boxes.
inline constexpr std::string_view kWindowTitle = "Tovarel note converter";
inline constexpr std::string_view kBoxCaption = "Tovarel";

// "SID -> TXT".
inline constexpr std::string_view kSelectSidFile = "Please select a SID-File";
inline constexpr std::string_view kSelectTxtFile = "Please select a TXT-File";
inline constexpr std::string_view kSidFileNotFound = "SID-File not found";
inline constexpr std::string_view kPressOkWhenDone = "Press OK when SIDDUMP has finished";

// The dump's output would overwrite the tune it reads.
inline constexpr std::string_view kTxtFileIsSidFile = "The TXT-File is the SID-File";

// The dump program cannot be started: "<this> "<path>": <the system's reason>".
inline constexpr std::string_view kCannotStartProgram = "Cannot start program";

// The dump program ended with a failure and wrote nothing to its error output; the first
// is followed by its exit status.
inline constexpr std::string_view kDumpFailedStatus = "SIDDUMP failed with exit status ";
inline constexpr std::string_view kDumpCrashed = "SIDDUMP ended abnormally";

// The dump program's error line when its standard output, the scratch file beside the TXT
// file, could not be written; ": " and the system's reason follow.
inline constexpr std::string_view kDumpOutputFailed =
    "Error: cannot write the table to standard output";

// The reason given for a TXT file that names a pipe or a device: the table is loaded from the
// TXT file once the dump is done, so it must be a file that keeps what is written.
inline constexpr std::string_view kTxtNotRegular =
    "not a regular file (a pipe or a device): the table could not be loaded from it";

// Ends the dump program's error output where the box shows only its beginning.
inline constexpr std::string_view kDumpOutputCut = "...";

// A dump program still running when the window's wait for it ends; %1 is the seconds waited.
inline constexpr std::string_view kDumpTimedOut =
    "SIDDUMP did not finish within %1 seconds and was stopped. The TXT-File was not changed.";

// Label5, while a table is loaded: how many of its notes (gate-ons of pitched sound) the
// current speed and line skip write, out of how many, and the grid that the chooser picks (the
// largest speed that writes at least 95 %). %1 written, %2 in the table, %3 "note" or "notes",
// %4 speed, %5 skip, %6 what that grid writes. A click on it sets that grid.
inline constexpr std::string_view kGridFigure = "%1 of %2 %3 written - speed %4, skip %5 keeps %6";
inline constexpr std::string_view kGridFigureTip = "Click to set this speed and line skip";
inline constexpr std::string_view kNote = "note";
inline constexpr std::string_view kNotes = "notes";
inline constexpr std::string_view kGridFigureNone = "The table holds no notes";

// The second paragraph of the box after a conversion that lost notes: %1 written, %2 in the
// table, %3 "note" or "notes"; the second sentence only where the chosen grid would keep more.
inline constexpr std::string_view kLostNotes = "The file holds %1 of the table's %2 %3.";
inline constexpr std::string_view kBetterGrid = "Speed %1, line skip %2 would keep %3.";

// Label6, while the SID field names a tune: its songs and the song its player starts with
// (%1 songs, %2 "song" or "songs", %3 the start song). A click moves the song bar there.
inline constexpr std::string_view kTuneFigure = "%1 %2 - starts with song %3";
inline constexpr std::string_view kSong = "song";
inline constexpr std::string_view kSongs = "songs";
inline constexpr std::string_view kTuneFigureTip = "Click to choose the song the tune starts with";

// A song beyond the tune's own, refused before the dump: %1 the song asked for, %2 the songs
// of the tune.
inline constexpr std::string_view kSongBeyondTune =
    "The tune has no song %1: it has %2 %3. Choose a song from 1 to %2.";

// CheckBox1: the module that plays like the tune in the tracker.
inline constexpr std::string_view kPlayable = "Playable";
inline constexpr std::string_view kPlayableTip =
    "ADT2 modules with instruments, key-offs, effects and drums, so that the tracker plays "
    "them like the tune; SIDDUMP then shows every gate-on. SYNDER songs stay as they are.";

// After the dump of a tune of several SID chips: the TXT-Files written, one per chip, each
// on a line of its own below this line.
inline constexpr std::string_view kChipTablesWritten =
    "The tune has %1 SID chips. A TXT-File was written for each:";
// The name of chip %1's TXT-File (from 2 on) beside the one named: "tune-chip2.txt".
inline constexpr std::string_view kChipFileSuffix = "-chip%1";

// A paragraph of the box after a conversion whose ADT2 module holds notes in patterns past
// the 64 that its header describes: %1 notes, %2 "note" or "notes", %3 patterns.
inline constexpr std::string_view kBeyondHeader =
    "%1 %2 lie in patterns past the 64 that the module's header describes (%3 more), which "
    "the tracker does not play. A larger speed or a shorter song keeps them.";
// The same for notes of voices that no channel of a SYNDER song takes: %1 notes, %2 "note"
// or "notes".
inline constexpr std::string_view kNoChannel =
    "%1 %2 of voices beyond the song's channels are not in the file.";

// tovarel --help and --version, on standard output.
inline constexpr std::string_view kUsage =
    "Usage: tovarel [FILE.sid]\n"
    "Opens the Tovarel window, which turns the notes of a C64 SID tune into AdLib tracker\n"
    "patterns (A2T modules and SNG songs). FILE.sid, when given, is the SID file to convert.\n"
    "\n"
    "  -h, --help     this text\n"
    "  --version      the program's version\n";

// The pattern file would overwrite the tune or the table that was converted.
inline constexpr std::string_view kPatternFileIsSidFile = "The Pattern-File is the SID-File";
inline constexpr std::string_view kPatternFileIsTxtFile = "The Pattern-File is the TXT-File";

// Captions of the controls.
inline constexpr std::string_view kGroupSiddump = "SIDDUMP Controls";
inline constexpr std::string_view kGroupConverter = "Pattern Converter Controls";
inline constexpr std::string_view kInputSidFile = "Input SID File";
inline constexpr std::string_view kOutputTxtFile = "Output TXT File";
inline constexpr std::string_view kSidToTxt = "SID -> TXT";
inline constexpr std::string_view kOutputPatternFile = "Output Pattern File";
inline constexpr std::string_view kToA2t = "TXT -> ADT2 PATTERN";
inline constexpr std::string_view kToSng = "TXT -> SYNDER PATTERN";

// Label captions are these prefixes followed by a plain decimal number ("Song length "
// also by "s").
inline constexpr std::string_view kSongPrefix = "Song ";
inline constexpr std::string_view kSongLengthPrefix = "Song length ";
inline constexpr std::string_view kSongLengthSuffix = "s";
inline constexpr std::string_view kSpeedPrefix = "Speed ";
inline constexpr std::string_view kLineSkipPrefix = "Line skip ";

// File dialogs.
inline constexpr std::string_view kSidFilter = "C64 SID file (*.SID)";
inline constexpr std::string_view kTxtFilter = "Text file (*.TXT)";
inline constexpr std::string_view kSngFilter = "SYNDER Song (*.SNG)";

// The save dialogs' own questions; %1 is the chosen path.
inline constexpr std::string_view kFolderMissing =
    "%1\nThe folder does not exist.\nCheck the path and try again.";
inline constexpr std::string_view kCreatePrompt =
    "%1\nThis file does not exist.\nDo you want to create it?";
inline constexpr std::string_view kA2tFilter = "AdlibTracker ][ Tiny Module (*.A2T)";

// The memo's text before the first table is loaded: eight lines of instructions (the
// second ends in a blank, the eighth is empty), then two lines of credits.
inline constexpr std::array<std::string_view, 10> kInstructions = {
    "Quick Instructions: This \"converter\" writes down Gate-On events with notes.",
    "Nothing more, nothing less. First set the SIDDUMP controls. ",
    "The songlength of each HVSC tune is written in the file SONGLENGTHS.TXT in your HVSC's "
    "document directory",
    "Click on SID -> TXT and follow the onscreen instructions.",
    "Then set the destined tracker speed and how many lines should be skipped at start.",
    "And finally, after selecting your output file, apply preasure to the TXT -> PATTERN button,",
    "load in ADT2 or SYNDER, insert instruments & missing notes - use the siddump!",
    "",
    "Tovarel: SID tunes to AdLib tracker patterns, by the Tovarel team.",
    "Dump program: our own siddump, a 6502 and SID register dumper.",
};

}  // namespace tovarel::texts
