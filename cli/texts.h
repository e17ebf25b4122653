// SPDX-License-Identifier: MIT
// tovarel-convert's texts: usage, version and every line it writes to standard error. Tests
// spell them out again on purpose.
#pragma once

#include <string_view>

namespace tovarel::texts {

// The companion program tovarel-convert.
inline constexpr std::string_view kCliUsage =
    "Usage: tovarel-convert [OPTIONS] INPUT OUTPUT\n"
    "       tovarel-convert [OPTIONS] -o DIR INPUT...\n"
    "\n"
    "Converts a dump table (or a SID tune, dumped first with siddump) into an A2T module\n"
    "or an SNG song. INPUT - reads standard input; OUTPUT - writes the module to standard\n"
    "output. Status and warnings go to standard error.\n"
    "\n"
    "  --format a2t|sng       the output's format; else from OUTPUT's extension (A2T with -o)\n"
    "  --speed 1..15|auto     table lines per pattern row\n"
    "  --skip 0..255|auto     table lines skipped before the first row\n"
    "                         Without --speed and --skip (or with --speed auto alone) both\n"
    "                         are chosen from the table: the largest speed whose rows\n"
    "                         write at least 95 % of the notes (gate-ons of pitched\n"
    "                         sound), and its best skip. --speed N alone keeps skip 0;\n"
    "                         --skip alone (a number or auto) keeps speed 6.\n"
    "  --split                A2T: one module per 64 patterns, NAME-1.a2t, NAME-2.a2t, ...,\n"
    "                         so that the tracker plays every note of a long tune\n"
    "  --instruments          A2T: one instrument per distinct sound of the voices (waveform,\n"
    "                         pulse width, ADSR), named in every note that starts with it\n"
    "  --note-offs            A2T: a key-off where a voice's gate closes without a new note\n"
    "  --effects              A2T: the voices' slides, vibrato, arpeggios and notes reached\n"
    "                         without a new gate as the tracker's effects, the tune's tuning\n"
    "                         as the instruments' fine tune\n"
    "  --drums                A2T: gate-ons on noise as notes of a low and a high drum\n"
    "  --playable             A2T: all of --instruments --note-offs --effects --drums, empty\n"
    "                         channels left blank, the song looping after its last music, and\n"
    "                         for a tune --gate-ons\n"
    "  --report[=text|json]   figures of the conversion on standard output: notes (gate-ons\n"
    "                         of pitched sound), written, lost between row starts, without\n"
    "                         a note name, of octave 0; drum hits (gate-ons on noise) and\n"
    "                         steps (rows written from a waveform change) apart\n"
    "  -o, --output-dir DIR   convert every INPUT into DIR, an existing folder (names from\n"
    "                         the inputs)\n"
    "  -j, --jobs N           with -o: up to N songs and files side by side (1..64), default\n"
    "                         the processors; the same files and messages as -j1\n"
    "SID tunes only:\n"
    "  --song 1..256          the song to dump, default the tune's start song\n"
    "  --all-songs            every song of the tune, NAME-01, NAME-02, ... (needs -o)\n"
    "  --length 1..900|auto   seconds to dump, default 60; auto: from the HVSC's\n"
    "                         Songlengths.md5 (--songlengths FILE, or HVSC_BASE)\n"
    "  --songlengths FILE     the song-length list for --length auto\n"
    "  --gate-ons             count gate-ons within a frame (siddump -g)\n"
    "  --model auto|frame|realtime   how siddump runs the tune (-r0, -r1)\n"
    "  --chips 1..3           the SID chips to convert, default every chip the tune\n"
    "                         declares: chip 2 into channels 4-6, chip 3 into 7-9 (SNG:\n"
    "                         7-8; its third voice has no channel)\n"
    "\n"
    "  -h, --help             this text\n"
    "      --version          the program's version\n"
    "\n"
    "Exit status: 0 when every output was written, 1 when any failed, 2 for a usage error.\n";
inline constexpr std::string_view kCliVersion = "tovarel-convert " TOVAREL_VERSION "\n";
inline constexpr std::string_view kCliUnknownOption = "unknown option";
inline constexpr std::string_view kCliMissingValue = "needs a value";
inline constexpr std::string_view kCliOutOfRange = "out of range";
inline constexpr std::string_view kCliNotANumber = "not a number";
inline constexpr std::string_view kCliUnknownFormat = "unknown format (a2t or sng)";
inline constexpr std::string_view kCliUnknownModel = "unknown model (auto, frame or realtime)";
inline constexpr std::string_view kCliNoValue = "takes no value";
inline constexpr std::string_view kCliEmptyValue = "is empty";
inline constexpr std::string_view kCliUnknownReportFormat = "unknown report format (text or json)";
inline constexpr std::string_view kCliFormatUnknown =
    "cannot tell the format: use --format a2t|sng or an OUTPUT ending in .a2t or .sng";
inline constexpr std::string_view kCliWrongArgumentCount =
    "expects a TABLE (or TUNE) and an OUTPUT";
inline constexpr std::string_view kCliNoInputs = "-o DIR expects at least one INPUT";
inline constexpr std::string_view kCliAllSongsNeedsDir = "--all-songs needs -o DIR";
inline constexpr std::string_view kCliSplitA2tOnly = "--split applies to A2T modules only";
inline constexpr std::string_view kCliSplitToStdout =
    "--split writes files NAME-1, NAME-2, ...: not to standard output";
inline constexpr std::string_view kCliSongAndAllSongs = "--song and --all-songs exclude each other";
inline constexpr std::string_view kCliReportToStdout =
    "--report writes to standard output, which OUTPUT - already uses";
inline constexpr std::string_view kCliNoSongLengths =
    "--length auto needs --songlengths FILE or the HVSC_BASE environment variable";
inline constexpr std::string_view kCliOutputIsInput = "OUTPUT is the input file";
inline constexpr std::string_view kCliOutputTwice = "another INPUT gives the same OUTPUT";
inline constexpr std::string_view kCliA2tOnly = "applies to an A2T module only";
inline constexpr std::string_view kCliTuneOnly = "applies to a SID tune only";
inline constexpr std::string_view kCliEmptyTable = "the table has no lines after its preamble";
inline constexpr std::string_view kCliNoFrames = "the table holds no frames";
inline constexpr std::string_view kCliTableTooLong =
    "more than 16 MiB without 45,001 table lines: not a dump table";
inline constexpr std::string_view kCliTuneTooLong = "larger than 1 MiB: not a SID tune";
inline constexpr std::string_view kCliStandardInput = "(standard input)";
inline constexpr std::string_view kCliNoTemporaryFile = "cannot create a temporary file in";
inline constexpr std::string_view kCliCannotWriteTemporary = "cannot write a temporary file in";
inline constexpr std::string_view kCliDumpFailed = "the dump program failed";
inline constexpr std::string_view kCliDumpNotStarted = "cannot start the dump program";
inline constexpr std::string_view kCliDumpSignal = "the dump program was ended by signal";
inline constexpr std::string_view kCliDumpTimeout = "the dump program ran longer than";
inline constexpr std::string_view kCliWarning = "warning: ";
inline constexpr std::string_view kCliNotInSongLengths =
    "not in the song-length list, dumping the default 60 seconds";
inline constexpr std::string_view kCliSongNotInSongLengths =
    "the song-length list has no length for this song, dumping the default 60 seconds";
inline constexpr std::string_view kCliSongLengthsNotAFile =
    "not a regular file: not a song-length list";
inline constexpr std::string_view kCliSongLengthsTooLarge =
    "larger than 64 MiB: not a song-length list";
inline constexpr std::string_view kCliNoOutputFolder = "no such folder (-o does not create it)";
inline constexpr std::string_view kCliNotAFolder = "not a folder";
inline constexpr std::string_view kCliWritten = "written";
inline constexpr std::string_view kCliFailed = "failed";

}  // namespace tovarel::texts
