// Every text that Tovarel shows to the user: captions, message-box texts, the memo's
// instruction text and the I/O error wording. Tests spell them out again on purpose, so a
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
// Ends the dump program's error output where the box shows only its beginning.
inline constexpr std::string_view kDumpOutputCut = "...";

// The two converters.
inline constexpr std::string_view kSelectPatternFile = "Please select a Pattern-File";
inline constexpr std::string_view kConvertSidFirst = "Please convert a SID file";
inline constexpr std::string_view kConversionDone = "Conversion done";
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

// Input/output errors: "<operation> "<path>": <the system's reason>".
inline constexpr std::string_view kIoCreate = "Cannot create file";
inline constexpr std::string_view kIoOpen = "Cannot open file";
inline constexpr std::string_view kIoRead = "Cannot read file";
inline constexpr std::string_view kIoWrite = "Cannot write file";
inline constexpr std::string_view kIoSeek = "Cannot position in file";
inline constexpr std::string_view kIoClose = "Cannot close file";
// Reasons for a short count that the system reports without an error code.
inline constexpr std::string_view kIoShortWrite = "fewer bytes written than asked";
inline constexpr std::string_view kIoShortRead = "fewer bytes read than asked";

// The companion program tovarel-convert.
inline constexpr std::string_view kCliUsage =
    "Usage: tovarel-convert [OPTIONS] INPUT OUTPUT\n"
    "       tovarel-convert [OPTIONS] -o DIR INPUT...\n"
    "\n"
    "Converts a dump table (or a SID tune, dumped first with siddump) into an A2T module\n"
    "or an SNG song. INPUT - reads standard input; OUTPUT - writes the module to standard\n"
    "output. Status and warnings go to standard error.\n"
    "\n"
    "  --format a2t|sng       the output's format; else from OUTPUT's extension\n"
    "  --speed 1..15|auto     table lines per pattern row\n"
    "  --skip 0..255|auto     table lines skipped before the first row\n"
    "                         Without --speed and --skip (or with --speed auto alone) both\n"
    "                         are chosen from the table: the largest speed that puts at\n"
    "                         least 95 % of the gate-ons on row starts, and its best\n"
    "                         skip. --speed N alone keeps skip 0; --skip alone (a number\n"
    "                         or auto) keeps speed 6.\n"
    "  --report[=json]        figures of the conversion on standard output\n"
    "  -o, --output-dir DIR   convert every INPUT into DIR (names from the inputs)\n"
    "SID tunes only:\n"
    "  --song 1..256          the song to dump, default 1\n"
    "  --all-songs            every song of the tune, NAME-01, NAME-02, ... (needs -o)\n"
    "  --length 1..900|auto   seconds to dump, default 60; auto: from the HVSC's\n"
    "                         Songlengths.md5 (--songlengths FILE, or HVSC_BASE)\n"
    "  --songlengths FILE     the song-length list for --length auto\n"
    "  --gate-ons             count gate-ons within a frame (siddump -g)\n"
    "  --model auto|frame|realtime   how siddump runs the tune (-r0, -r1)\n"
    "\n"
    "  -h, --help             this text\n"
    "      --version          the program's version\n"
    "\n"
    "Exit status: 0 when every output was written, 1 when any failed, 2 for a usage error.\n";
inline constexpr std::string_view kCliVersion = "tovarel-convert 0.2\n";
inline constexpr std::string_view kCliUnknownOption = "unknown option";
inline constexpr std::string_view kCliMissingValue = "needs a value";
inline constexpr std::string_view kCliOutOfRange = "out of range";
inline constexpr std::string_view kCliNotANumber = "not a number";
inline constexpr std::string_view kCliUnknownFormat = "unknown format (a2t or sng)";
inline constexpr std::string_view kCliUnknownModel = "unknown model (auto, frame or realtime)";
inline constexpr std::string_view kCliNoValue = "takes no value";
inline constexpr std::string_view kCliFormatUnknown =
    "cannot tell the format: use --format a2t|sng or an OUTPUT ending in .a2t or .sng";
inline constexpr std::string_view kCliBatchFormat = "-o DIR needs --format a2t|sng";
inline constexpr std::string_view kCliWrongArgumentCount =
    "expects a TABLE (or TUNE) and an OUTPUT";
inline constexpr std::string_view kCliNoInputs = "-o DIR expects at least one INPUT";
inline constexpr std::string_view kCliAllSongsNeedsDir = "--all-songs needs -o DIR";
inline constexpr std::string_view kCliSongAndAllSongs = "--song and --all-songs exclude each other";
inline constexpr std::string_view kCliReportToStdout =
    "--report writes to standard output, which OUTPUT - already uses";
inline constexpr std::string_view kCliNoSongLengths =
    "--length auto needs --songlengths FILE or the HVSC_BASE environment variable";
inline constexpr std::string_view kCliOutputIsInput = "OUTPUT is the input file";
inline constexpr std::string_view kCliOutputTwice = "another INPUT gives the same OUTPUT";
inline constexpr std::string_view kCliTuneOnly = "applies to a SID tune only";
inline constexpr std::string_view kCliEmptyTable = "the table has no lines after its preamble";
inline constexpr std::string_view kCliTableTooLong =
    "more than 16 MiB without 45,001 table lines: not a dump table";
inline constexpr std::string_view kCliTuneTooLong = "larger than 1 MiB: not a SID tune";
inline constexpr std::string_view kCliStandardInput = "(standard input)";
inline constexpr std::string_view kCliNoTemporaryFile = "cannot create a temporary file in";
inline constexpr std::string_view kCliDumpFailed = "the dump program failed";
inline constexpr std::string_view kCliDumpNotStarted = "cannot start the dump program";
inline constexpr std::string_view kCliDumpSignal = "the dump program was ended by signal";
inline constexpr std::string_view kCliDumpTimeout = "the dump program ran longer than";
inline constexpr std::string_view kCliNoNotes = "no note written";
inline constexpr std::string_view kCliWarning = "warning: ";
inline constexpr std::string_view kCliGateOnsOnRows = "gate-ons on rows";
inline constexpr std::string_view kCliNoGateOns = "no gate-ons in the table";
inline constexpr std::string_view kCliNotInSongLengths =
    "not in the song-length list, dumping the default 60 seconds";
inline constexpr std::string_view kCliSongNotInSongLengths =
    "the song-length list has no length for this song, dumping the default 60 seconds";
inline constexpr std::string_view kCliMalformedSongLengths = "malformed lines skipped";
inline constexpr std::string_view kCliWritten = "written";
inline constexpr std::string_view kCliFailed = "failed";

}  // namespace tovarel::texts
