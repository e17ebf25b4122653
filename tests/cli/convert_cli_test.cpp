// SPDX-License-Identifier: MIT
#include "cli/convert_cli.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>

#include "a2t_check.h"
#include "cli/files.h"
#include "cli/songlengths.h"
#include "convert/a2t_writer.h"
#include "convert/instruments.h"
#include "convert/sng_writer.h"
#include "table_fixture.h"

namespace tovarel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A file that cannot be opened yields an empty string, not an error, and the signal test relies on
// that when it polls for child.pid and reads /proc. On a named pipe the call blocks until a writer
// opens it and returns once the writer has closed it.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// 45001 -> "45,001", as the program writes counts.
std::string Grouped(int n) {
  // Commas go in from the right, so each insertion leaves the positions further left valid. For
  // 45001 the first i is 2, which gives 45,001, and the next i is -1, which ends the loop. For
  // 1234567 the commas go in at 4 and then at 1. The number must not be negative, since a minus
  // sign would be counted as a digit.
  std::string digits = std::to_string(n);
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) {
    digits.insert(static_cast<std::size_t>(i), ",");
  }
  return digits;
}

// A directory iterator gives entries in no fixed order, so the names are sorted to be compared
// with a literal list. Subfolders are listed by name but not entered, which is why tmp turns up in
// the expected lists.
std::vector<std::string> FolderNames(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Gives each test a folder of its own with a small dump table in it, and runs the command line
// inside the test process against string streams. Tests compare what Run leaves on disk or in out_
// with Expected, which builds the same module straight from the core's writers. FakeDump and Tune
// together take the place of a real dump program and a real tune.
class ConvertCli : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time apart, and the test's name
    // keeps tests within one process apart.
    dir_ = fs::temp_directory_path() /
           ("tovarel_cli_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by an ended process that had the same id would spoil the tests that compare
    // the whole folder listing, so it is cleared first.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "tmp");
    // The lowest bit of the control byte is the SID's gate. It opens on the first line (41), stays
    // open while the pitch moves to D-4, closes on the third line (40) and opens again on the
    // fourth (21). That makes two struck notes, the figure NoNoteWrittenIsAWarning expects.
    lines_ = {testing::Voice0Line("C-4", "41"), testing::Voice0Line("D-4", "41"),
              testing::Voice0Line("E-4", "40"), testing::Voice0Line("F#5", "21")};
    table_ = (dir_ / "table.txt").string();
    // The unnamed stream is destroyed at the end of the statement, so the table is flushed and
    // closed before any Run reads it. The same form is used for the other input files here.
    std::ofstream(table_, std::ios::binary) << testing::TableText(lines_);
    env_.programDir = dir_.string();
    // The temporary folder is kept apart from the outputs, so a test can require it to be empty
    // while dir_ itself holds files.
    env_.tempDir = (dir_ / "tmp").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Empties both streams first, so a check after it sees the text of the latest run only. str("")
  // leaves the streams' error flags alone: a test that sets badbit on out_ must clear it itself.
  int Run(std::vector<std::string> args) {
    out_.str("");
    err_.str("");
    return cli::RunConvert(args, env_, out_, err_);
  }
  // The reference result: loads lines_ directly into a store and calls the core's writer, with no
  // command line, file or parsing of options in between. It uses lines_ as they are at the time of
  // the call, so a test that changes them must also write table_ again, or the two sides describe
  // different tables.
  std::string Expected(bool a2t, int speed, int skip) {
    DumpStore store;
    testing::LoadLines(lines_, store);
    MemoryStream m;
    // Both values are narrowed to a byte, so callers must stay within 0 to 255.
    const ConversionSettings s{static_cast<std::uint8_t>(speed), static_cast<std::uint8_t>(skip)};
    if (a2t) {
      CrcTableType crc;
      BuildCrcTable(crc);
      a2t::WriteA2tModule(m, store, s, crc);
    } else {
      sng::WriteSngSong(m, store, s);
    }
    return std::string(m.bytes().begin(), m.bytes().end());
  }
  // A stand-in for the dump program in bin/, a shell script with `body`. It records its
  // arguments in args.txt, and the tune it was given in tune.copy.
  void FakeDump(const std::string& body) {
    const fs::path bin = dir_ / "bin";
    fs::create_directories(bin);
    // From here on Run looks for the dump program in bin. Tests that convert only tables can leave
    // programDir at the test's folder, which has no siddump.
    env_.programDir = bin.string();
    std::ofstream(dir_ / "fake_table.txt", std::ios::binary) << testing::TableText(lines_);
    {
      // The inner block closes the script before anyone runs it. The system refuses to execute a
      // file that is still open for writing, and the tail of the text could still be in the
      // buffer.
      std::ofstream script(bin / "siddump");
      // The fixed part prints nothing to standard output, so the table comes from the body alone.
      // The second loop leaves the last argument, which is the tune's path, in $last, and the body
      // may use it. The copy is finished before the body starts, so a test that sees an effect of
      // the body can rely on tune.copy being there.
      script << "#!/bin/sh\n"
             << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
             << (dir_ / "args.txt").string() << "'\n"
             << "for a in \"$@\"; do last=\"$a\"; done\n"
             << "cp \"$last\" '" << (dir_ / "tune.copy").string() << "'\n"
             << body << "\n";
    }
    // A file made through a stream has no execute permission, and without it the script could not
    // be started.
    fs::permissions(bin / "siddump", fs::perms::owner_all);
  }
  // A shell command for use in a FakeDump body: it prints the table that FakeDump stored.
  std::string Table() const { return "cat '" + (dir_ / "fake_table.txt").string() + "'"; }
  // Builds the smallest header the tests need: the magic, zeros up to 0x7C, and a few bytes as
  // tune data. Song count and start song are big-endian words at 0x0E and 0x10, so only their low
  // bytes are set and both must stay below 256. The default start song of 0 means that none is
  // named, which is played as song 1.
  std::string Tune(const std::string& name, int songs = 1, int startSong = 0) {
    std::string bytes = "PSID";
    bytes.resize(0x7C, '\0');
    bytes[0x0F] = static_cast<char>(songs);
    bytes[0x11] = static_cast<char>(startSong);
    bytes += "tune data";
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return (dir_ / name).string();
  }

  fs::path dir_;
  // SetUp fills in only the two folders. A test changes the other members before Run, for example
  // dumpTimeLimit, hvscBase or errIsTerminal.
  cli::CliEnvironment env_;
  std::vector<std::string> lines_;
  std::string table_;
  std::ostringstream out_, err_;
};

TEST_F(ConvertCli, WritesTheCoresBytesAndStatusGoesToStandardError) {
  // The upper-case extension must be recognised too, as no --format is given for this output.
  const std::string a2t = (dir_ / "out.A2T").string();
  // The extension .bin names no format, so this run depends on --format. It also gives the speed
  // as --speed=2, to cover the joined form next to the separate one.
  const std::string sng = (dir_ / "out.bin").string();
  ASSERT_EQ(Run({"--speed", "6", "--skip", "0", table_, a2t}), 0) << err_.str();
  EXPECT_EQ(ReadFile(a2t), Expected(true, 6, 0));
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(err_.str(), "tovarel-convert: Conversion done: " + a2t + "\n");
  ASSERT_EQ(Run({"--format", "sng", "--speed=2", "--skip", "1", table_, sng}), 0) << err_.str();
  EXPECT_EQ(ReadFile(sng), Expected(false, 2, 1));
  // The whole listing is compared, so a stray file under any name fails the test, not just one
  // with an expected temporary name.
  EXPECT_EQ(FolderNames(dir_), (std::vector<std::string>{"out.A2T", "out.bin", "table.txt", "tmp"}))
      << "no temporary file stays beside the outputs";
}

// OUTPUT - puts the module, and nothing else, on standard output.
TEST_F(ConvertCli, OutputDashWritesTheModuleToStandardOutput) {
  for (const bool a2t : {true, false}) {
    // A dash has no extension to take the format from, so --format is needed here.
    ASSERT_EQ(Run({"--format", a2t ? "a2t" : "sng", "--speed", "3", "--skip", "0", table_, "-"}),
              0);
    EXPECT_EQ(out_.str(), Expected(a2t, 3, 0));
    EXPECT_EQ(err_.str(), "tovarel-convert: Conversion done: -\n");
  }
}

// A pipe or a device is written directly, never replaced; a link's target is replaced and
// the link stays.
TEST_F(ConvertCli, PipesDevicesAndLinksAsOutput) {
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string got;
  // The reader must be started before Run: opening a named pipe for writing blocks until somebody
  // opens it for reading, and Run would wait forever on the same thread.
  std::thread reader([&] { got = ReadFile(fifo); });
  ASSERT_EQ(Run({"--format", "a2t", "--speed", "3", "--skip", "0", table_, fifo.string()}), 0)
      << err_.str();
  // The thread writes to got, so it has to be joined before the comparison reads it.
  reader.join();
  EXPECT_EQ(got, Expected(true, 3, 0));
  // Had the output been written beside the pipe and renamed over it, a regular file would be here
  // now.
  EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);

  ASSERT_EQ(Run({"--format", "sng", table_, "/dev/null"}), 0) << err_.str();
  EXPECT_EQ(fs::status("/dev/null").type(), fs::file_type::character);

  const fs::path target = dir_ / "target.sng";
  std::ofstream(target) << "old";
  // The link's target is relative, so it must be resolved against the link's folder and not the
  // working directory.
  fs::create_symlink("target.sng", dir_ / "link.sng");
  ASSERT_EQ(Run({"--speed", "3", "--skip", "0", table_, (dir_ / "link.sng").string()}), 0);
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.sng"));
  // The new module is read through the target's own name, which shows that the write went through
  // the link to the file behind it.
  EXPECT_EQ(ReadFile(target), Expected(false, 3, 0));
}

TEST_F(ConvertCli, HelpAndVersion) {
  EXPECT_EQ(Run({"--help"}), 0);
  // rfind with position 0 can match only at the very start, so comparing its result with 0 is a
  // test for a prefix. The same form is used throughout these tests.
  EXPECT_EQ(out_.str().rfind("Usage: tovarel-convert", 0), 0u);
  EXPECT_EQ(Run({"-h"}), 0);
  EXPECT_EQ(Run({"--version"}), 0);
  EXPECT_EQ(out_.str(), "tovarel-convert 0.7\n");
  EXPECT_EQ(err_.str(), "");
}

// Status 2 means the command line itself is at fault, and status 1 that the work failed. Each case
// must give one line with the program's name in front, and none may leave an output.
TEST_F(ConvertCli, UsageErrorsAreOneLineAndStatusTwo) {
  // The name has a known extension, so a case that passes it fails for the reason it is there for
  // and not because the format is unclear.
  const std::string out = (dir_ / "out.sng").string();
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  // Each case holds a fragment of the message, enough to tell the errors apart. Text after a
  // number (6x) is "not a number", while 99999999999, too large for a 32-bit integer, must still
  // be reported as out of range. The last case has a line break in the option's name, which has to
  // be printed escaped.
  const std::vector<Case> cases = {
      {{}, "expects a TABLE"},
      {{table_}, "expects a TABLE"},
      {{table_, out, "third"}, "expects a TABLE"},
      {{"--speed", "0", table_, out}, "--speed 0: out of range (1..15)"},
      {{"--speed", "16", table_, out}, "out of range"},
      {{"--speed", "6x", table_, out}, "--speed 6x: not a number"},
      {{"--speed", "abc", table_, out}, "--speed abc: not a number"},
      {{"--speed", "99999999999", table_, out}, "out of range"},
      {{"--skip", "256", table_, out}, "out of range (0..255)"},
      {{"--skip", "-1", table_, out}, "out of range"},
      {{"--format", "mod", table_, out}, "--format mod: unknown format (a2t or sng)"},
      {{"--model", "ntsc", table_, out}, "unknown model"},
      {{"--report=xml", table_, out}, "--report=xml: unknown report format (text or json)"},
      {{table_, ""}, "OUTPUT is empty"},
      {{"-o", "", table_}, "-o is empty"},
      {{"--bogus", table_, out}, "--bogus: unknown option"},
      {{"--all-songs=1", table_, out}, "takes no value"},
      {{table_, out, "--speed"}, "--speed needs a value"},
      {{table_, (dir_ / "out.txt").string()}, "cannot tell the format"},
      {{"--song", "2", table_, out}, table_ + ": --song applies to a SID tune only"},
      {{"--gate-ons", table_, out}, "applies to a SID tune only"},
      {{"--instruments", table_, out}, "--instruments applies to an A2T module only"},
      {{"--note-offs", "-o", dir_.string(), "--format", "sng", table_},
       "--note-offs applies to an A2T module only"},
      {{"--length", "901", table_, out}, "out of range (1..900)"},
      {{"--length", "auto", table_, out}, "--length auto needs --songlengths FILE"},
      {{"--format", "sng", table_, table_}, "OUTPUT is the input file"},
      {{"--report", "--format", "sng", table_, "-"}, "--report writes to standard output"},
      {{"--all-songs", table_, out}, "--all-songs needs -o DIR"},
      {{"-o", dir_.string(), "--format", "sng"}, "at least one INPUT"},
      {{"--song", "2", "--all-songs", "-o", dir_.string(), "--format", "sng", table_},
       "exclude each other"},
      {{"--bad\nname", table_, out}, "\"--bad\\nname\": unknown option"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(Run(c.args), 2);
    const std::string e = err_.str();
    EXPECT_EQ(e.rfind("tovarel-convert: ", 0), 0u) << e;
    EXPECT_NE(e.find(c.says), std::string::npos) << e;
    // Counting line breaks catches both a second message and a line break copied unescaped from an
    // argument.
    EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 1) << e;
  }
  // Checked once after all the cases: had any of them created the file, it would still be here.
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(ConvertCli, FileFailuresAreStatusOneOnOneLine) {
  const std::string missing = (dir_ / "missing.txt").string();
  EXPECT_EQ(Run({missing, (dir_ / "o.a2t").string()}), 1);
  EXPECT_EQ(err_.str(),
            "tovarel-convert: Cannot open file \"" + missing + "\": No such file or directory\n");
  EXPECT_EQ(Run({"--speed", "6", "--skip", "0", table_, dir_.string() + "/nofolder/o.sng"}), 1);
  EXPECT_EQ(err_.str(), "tovarel-convert: Cannot create file \"" + dir_.string() +
                            "/nofolder/o.sng\": No such file or directory\n");

  const std::string empty = (dir_ / "empty.txt").string();
  // All three lines are taken as the preamble, which leaves no table lines. That is a failure with
  // status 1, not an empty module, and the output must not be created.
  std::ofstream(empty) << "only\na\npreamble\n";
  EXPECT_EQ(Run({empty, (dir_ / "o.sng").string()}), 1);
  EXPECT_EQ(err_.str(),
            "tovarel-convert: " + empty + ": the table has no lines after its preamble\n");
  EXPECT_FALSE(fs::exists(dir_ / "o.sng"));

  // A path with a line break is quoted, so the message stays one line.
  const std::string odd = (dir_ / "two\nlines.txt").string();
  std::ofstream(odd) << "x\n";
  EXPECT_EQ(Run({odd, (dir_ / "o.sng").string()}), 1);
  EXPECT_EQ(err_.str(), "tovarel-convert: \"" + dir_.string() +
                            "/two\\nlines.txt\": the table has no lines after its preamble\n");
}

// Failures found before any input is read or dumped, and failures that used to pass as
// success: each ends with its status and one line that says what is wrong, and the dump
// program never runs.
TEST_F(ConvertCli, EveryFailureIsAFailure) {
  FakeDump(Table());
  const std::string tune = Tune("t.sid");
  const fs::path fifo = dir_ / "fifo";
  // Nothing opens this pipe for writing, so a plain blocking open of it as a song-length list
  // would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path huge = dir_ / "huge.md5";
  std::ofstream(huge) << "[Database]\n";
  // 64 << 20 is 67,108,864 bytes, the largest size accepted, and one more byte puts the file just
  // over it.
  fs::resize_file(huge, (std::uintmax_t{64} << 20) + 1);  // sparse: no disk space taken
  const fs::path aFile = dir_ / "a-file";
  std::ofstream(aFile) << "x";
  struct Case {
    std::string name;
    std::vector<std::string> args;
    int status;
    std::string says;  // the whole of standard error, less the "tovarel-convert: " prefix
    // The default lets every case but the last leave this out.
    bool failingStandardOutput = false;
  };
  const std::string in = dir_.string();
  // The cases with status 2 are faults of the command line and carry the hint about --help. Those
  // with status 1 come from the file system or the output stream. Paths are written out in full,
  // so the message must name the very file that is at fault.
  const std::vector<Case> cases = {
      {"SongLengthsFromADevice",
       {"--length", "auto", "--songlengths", "/dev/zero", tune, in + "/o.a2t"},
       1,
       "/dev/zero: not a regular file: not a song-length list"},
      {"SongLengthsFromAPipe",
       {"--length", "auto", "--songlengths", fifo.string(), tune, in + "/o.a2t"},
       1,
       fifo.string() + ": not a regular file: not a song-length list"},
      {"SongLengthsFolder",
       {"--length", "auto", "--songlengths", in, tune, in + "/o.a2t"},
       1,
       in + ": not a regular file: not a song-length list"},
      {"SongLengthsTooLarge",
       {"--length", "auto", "--songlengths", huge.string(), tune, in + "/o.a2t"},
       1,
       huge.string() + ": larger than 64 MiB: not a song-length list"},
      {"OutputFolderMissing",
       {tune, in + "/missing/o.a2t"},
       1,
       "Cannot create file \"" + in + "/missing/o.a2t\": No such file or directory"},
      {"OutputFolderIsAFile",
       {tune, aFile.string() + "/o.a2t"},
       1,
       "Cannot create file \"" + aFile.string() + "/o.a2t\": Not a directory"},
      {"OutputDirMissing",
       {"-o", in + "/missing", tune},
       1,
       in + "/missing: no such folder (-o does not create it)"},
      {"OutputDirIsAFile", {"-o", aFile.string(), tune}, 1, aFile.string() + ": not a folder"},
      {"EmptyOutput", {tune, ""}, 2, "OUTPUT is empty (--help for usage)"},
      {"EmptyOutputDir", {"-o", "", tune}, 2, "-o is empty (--help for usage)"},
      {"ReportFormatUnknown",
       {"--report=xml", tune, in + "/o.a2t"},
       2,
       "--report=xml: unknown report format (text or json) (--help for usage)"},
      {"ReportToAFullStandardOutput",
       {"--report", "--speed", "6", table_, in + "/o.a2t"},
       1,
       "Cannot write file \"(standard output)\"",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the record of an earlier case, so that the check below speaks for this case alone.
    fs::remove(dir_ / "args.txt");
    out_.clear();
    // With badbit set, everything inserted into the stream is dropped without an exception, as on
    // a full device. The run can notice it only by looking at the stream's state after writing the
    // report.
    if (c.failingStandardOutput) out_.setstate(std::ios::badbit);
    EXPECT_EQ(Run(c.args), c.status);
    const std::string e = err_.str();
    // Only the beginning is compared, so a message may go on after the expected text, for example
    // with the system's reason. The count of line breaks below keeps any such addition on the same
    // line.
    EXPECT_EQ(e.rfind("tovarel-convert: " + c.says, 0), 0u) << e;
    EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 1) << e;
    EXPECT_FALSE(fs::exists(dir_ / "args.txt")) << "the dump program ran";
    // A missing output folder has to be reported and not created on the way.
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
  }
  out_.clear();
}

// JSON holds valid UTF-8 whatever bytes a path holds: a byte that is no UTF-8 is escaped as the
// code point of its value, valid UTF-8 stays as it is.
TEST_F(ConvertCli, JsonReportOfAnyPath) {
  const std::string odd = (dir_ / "t\xff\xc3\xa9\xc3\x22.txt").string();
  fs::copy_file(table_, odd);
  ASSERT_EQ(Run({"--report=json", "--speed", "6", odd, (dir_ / "o.a2t").string()}), 0)
      << err_.str();
  EXPECT_EQ(
      out_.str().rfind("{\"input\":\"" + dir_.string() + "/t\\u00ff\xc3\xa9\\u00c3\\\".txt\",", 0),
      0u)
      << out_.str();
}

// The input is read once: from a named pipe (which cannot be opened twice without a second
// writer) and from a pipe, the module is the one of the file.
TEST_F(ConvertCli, InputFromAPipeIsReadOnce) {
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string text = ReadFile(table_);
  // The open inside the thread waits until Run opens the pipe for reading. The stream is closed at
  // the end of the statement, and that gives Run its end of input.
  std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << text; });
  const std::string out = (dir_ / "piped.sng").string();
  // The status is kept and checked only after the join. An ASSERT that left the test with the
  // thread still joinable would end the whole test program.
  const int status = Run({"--speed", "2", "--skip", "0", fifo.string(), out});
  writer.join();
  ASSERT_EQ(status, 0) << err_.str();
  EXPECT_EQ(ReadFile(out), Expected(false, 2, 0));
}

// The input in pieces of any size: the first bytes tell a tune from a table even when they
// come one at a time, and each is read to its end or its bound.
TEST(LoadInput, PiecesAndBounds) {
  // Makes a source that hands out text in pieces of at most the given size and returns 0 at its
  // end, as a read on a pipe would.
  const auto reader = [](std::string text, std::size_t piece) {
    // The position sits behind a shared pointer so that copies of the returned function go on from
    // the same place, and so that it can change inside a lambda that is not mutable.
    auto pos = std::make_shared<std::size_t>(0);
    return [text, piece, pos](char* buffer, std::size_t size) {
      // The smallest of the piece, the caller's buffer and what is left. The 5,004-byte tune in
      // pieces of 3 takes 1,668 calls, and the next one returns 0.
      const std::size_t n = std::min({piece, size, text.size() - *pos});
      std::copy_n(text.data() + *pos, n, buffer);
      *pos += n;
      return n;
    };
  };
  DumpStore store;
  const std::string table = testing::TableText({testing::Voice0Line("C-4", "41")});
  // Pieces of 1 and 3 bytes split the four-byte magic over several reads; with 1 MiB the size of
  // the caller's buffer decides instead.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 20}) {
    SCOPED_TRACE(piece);
    const cli::LoadedInput t = cli::LoadInput(reader(table, piece), store, "t");
    EXPECT_FALSE(t.tune);
    // The count is two more than the number of table lines, so one line gives 3. It is 3 in every
    // round although the store is reused, so each load has to start the store afresh.
    EXPECT_EQ(store.DumpLineCount, 3u);
    const std::string tune = "RSID" + std::string(5000, 'x');
    const cli::LoadedInput s = cli::LoadInput(reader(tune, piece), store, "s");
    EXPECT_TRUE(s.tune);
    // The bytes read to recognise the tune must be part of the result, or the tune would lack its
    // magic.
    EXPECT_EQ(s.tuneBytes, tune);
  }
  // With the magic this is 1,048,580 bytes, which is over the limit for a tune and must throw
  // instead of being cut short.
  EXPECT_THROW(
      cli::LoadInput(reader("PSID" + std::string(std::size_t{1} << 20, 'x'), 65536), store, "big"),
      cli::CliError);
  // Endless lines fill the store and end the reading there, without an error.
  const auto endless = [](char* buffer, std::size_t size) {
    // Fills the buffer with lines of seven characters and a line break. The source has no end, so
    // only a full store can stop the reading.
    for (std::size_t i = 0; i < size; ++i) buffer[i] = i % 8 == 7 ? '\n' : 'x';
    return size;
  };
  EXPECT_FALSE(cli::LoadInput(endless, store, "yes").tune);
  EXPECT_EQ(store.DumpLineCount, kDumpSlotCount);
}

// A file without line breaks never ends a line; /dev/zero never ends at all.
TEST_F(ConvertCli, EndlessInputEndsWithAnError) {
  // The time limit is far above what reading 16 MiB takes. It is there to catch a bound that is
  // checked too late or too slowly, not to measure speed.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Run({"/dev/zero", (dir_ / "z.a2t").string()}), 1);
  EXPECT_EQ(err_.str(),
            "tovarel-convert: /dev/zero: more than 16 MiB without 45,001 table lines: not a dump "
            "table\n");
  EXPECT_FALSE(fs::exists(dir_ / "z.a2t"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
}

// A write that fails half-way (here: the file size limit) keeps the older file as it was
// and leaves no temporary file behind.
TEST_F(ConvertCli, FailedWriteKeepsTheOldOutput) {
  // The output exists beforehand with contents and permissions that no run would give it, so both
  // can be told apart from a new file's afterwards.
  const fs::path out = dir_ / "keep.a2t";
  std::ofstream(out, std::ios::binary) << "an older module";
  ::chmod(out.c_str(), 0640);
  // The file size limit holds for a whole process, and a lowered hard limit cannot be raised again
  // without privilege. The run is therefore made in a child, which leaves the test process as it
  // was.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // An A2T module of 64 patterns has 147,632 bytes, so the write gets part of the way and then
    // fails. SIGXFSZ is ignored just before this because its default action would kill the child;
    // ignored, the write returns an error that the program can report.
    const rlimit limit{100000, 100000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // The child uses its own streams and reports through its exit status alone: 0 when the run
    // returned 1 and named the write failure, 3 otherwise.
    std::ostringstream o, e;
    const std::vector<std::string> args = {"--speed", "1", "--skip", "0", table_, out.string()};
    ::_exit(cli::RunConvert(args, env_, o, e) == 1 &&
                    e.str().find("Cannot write file") != std::string::npos
                ? 0
                : 3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The exit status has a meaning only if the child exited by itself, so this is checked before it
  // is read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write failed with an I/O error, status 1";
  EXPECT_EQ(ReadFile(out), "an older module");
  // The listing has no partly written file under another name, which is what a failed replacement
  // could leave behind.
  EXPECT_EQ(FolderNames(dir_), (std::vector<std::string>{"keep.a2t", "table.txt", "tmp"}));

  // A complete module replaces it and keeps its permissions.
  ASSERT_EQ(Run({"--speed", "6", "--skip", "0", table_, out.string()}), 0);
  EXPECT_EQ(ReadFile(out), Expected(true, 6, 0));
  // The expected bits are 0640, as set before the failed run. The mask drops anything outside the
  // permission bits that the status may carry.
  EXPECT_EQ(fs::status(out).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A table whose rows catch no note still gives a file, with a warning.
TEST_F(ConvertCli, NoNoteWrittenIsAWarning) {
  const std::string out = (dir_ / "o.sng").string();
  struct Case {
    std::vector<std::string> lines;
    std::vector<std::string> options;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{testing::Voice0Line("C-4", "40"), testing::Voice0Line("...", "..")},
       {},
       "no note written (no notes in the table)"},
      {lines_,
       {"--speed", "1", "--skip", "200"},
       "no note written (2 notes: 2 lost between row starts)"},
      // Notes on lines 0 (no name), 2 (octave 0) and 5 (in a row whose first line shows no
      // control byte).
      {{testing::Voice0Line("...", "41"), testing::Voice0Line("C-4", "40"),
        testing::Voice0Line("C-0", "41"), testing::Voice0Line("C-4", "40"),
        testing::Voice0Line("C-4", ".."), testing::Voice0Line("C-4", "41")},
       {"--speed", "2", "--skip", "0", "--format", "a2t"},
       "no note written (3 notes: 1 lost between row starts, 1 without a note name, 1 of "
       "octave 0, which A2T cannot hold)"},
  };
  for (const Case& c : cases) {
    // Replaces the table that SetUp wrote; the path stays the same, so the message can be checked
    // against table_.
    std::ofstream(table_, std::ios::binary) << testing::TableText(c.lines);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {table_, out});
    // A warning does not change the status: the file is written and the run counts as a success.
    EXPECT_EQ(Run(args), 0);
    EXPECT_TRUE(fs::exists(out));
    EXPECT_NE(err_.str().find("tovarel-convert: " + table_ + ": warning: " + c.says),
              std::string::npos)
        << err_.str();
  }
}

// A SID tune goes through the dump program beside tovarel-convert, as a private copy without a
// name in the temporary folder, handed on as /dev/fd/N.
TEST_F(ConvertCli, SidTuneIsDumpedThenConverted) {
  FakeDump(Table());
  // The space, the dollar sign and the semicolon would all be changed or acted on if the name
  // passed through a shell unquoted.
  const std::string tune = Tune("my tune $1;.sid");
  const std::string out = (dir_ / "song.sng").string();
  // Songs count from 1 on the command line and from 0 for the dump program, so --song 3 must
  // arrive as -a2. The length is the highest one accepted.
  ASSERT_EQ(Run({"--song", "3", "--length", "900", "--speed", "6", "--skip", "0", tune, out}), 0)
      << err_.str();
  const std::string args = ReadFile(dir_ / "args.txt");
  EXPECT_EQ(args.rfind("-a2\n-t900\n/dev/fd/", 0), 0u) << args;
  EXPECT_EQ(ReadFile(dir_ / "tune.copy"), ReadFile(tune));
  EXPECT_EQ(ReadFile(out), Expected(false, 6, 0));
  EXPECT_TRUE(FolderNames(dir_ / "tmp").empty());

  struct Case {
    std::vector<std::string> options;
    std::string args;  // before the tune's path
  };
  // The arguments come in a fixed order: song, length, -g, then -r. The length defaults to 60
  // seconds, and --model auto passes nothing, which leaves the choice to the dump program. No -k
  // is passed, as the header declares no second chip.
  const std::vector<Case> cases = {
      {{}, "-a0\n-t60\n"},
      {{"--gate-ons"}, "-a0\n-t60\n-g\n"},
      {{"--model", "frame"}, "-a0\n-t60\n-r0\n"},
      {{"--model", "realtime", "--gate-ons"}, "-a0\n-t60\n-g\n-r1\n"},
      {{"--model", "auto"}, "-a0\n-t60\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> a = c.options;
    a.insert(a.end(), {tune, out});
    ASSERT_EQ(Run(a), 0) << err_.str();
    EXPECT_EQ(ReadFile(dir_ / "args.txt").rfind(c.args + "/dev/fd/", 0), 0u)
        << ReadFile(dir_ / "args.txt");
  }
}

// A tune for two or three SID chips: each chip's table is dumped (siddump -k) and converted
// into the channels of its voices, against the core's writers given the same tables.
TEST_F(ConvertCli, EveryChipOfAMultiChipTuneIsDumpedAndConverted) {
  using testing::TableLine;
  using testing::VoiceCell;
  // Chip 2: notes in voices 1 and 3; chip 3: voice 3 only, two notes on row starts (speed 3).
  const std::vector<std::string> chip2 = {
      TableLine({VoiceCell{"D-5", "41"}, VoiceCell{}, VoiceCell{"E-2", "21"}}), TableLine({}),
      TableLine({}), TableLine({VoiceCell{"A#4", "11"}, VoiceCell{}, VoiceCell{}})};
  const std::vector<std::string> chip3 = {
      TableLine({VoiceCell{}, VoiceCell{}, VoiceCell{"G-3", "41"}}),
      TableLine({VoiceCell{}, VoiceCell{}, VoiceCell{"G-3", "40"}}),
      TableLine({}),
      TableLine({VoiceCell{}, VoiceCell{}, VoiceCell{"B-6", "41"}}),
      TableLine({}),
      TableLine({})};
  std::ofstream(dir_ / "table2.txt", std::ios::binary) << testing::TableText(chip2);
  std::ofstream(dir_ / "table3.txt", std::ios::binary) << testing::TableText(chip3);
  // The stand-in prints the table of the chip that -k asks for, chip 1's without it, and
  // notes each call.
  const std::string calls = (dir_ / "calls.txt").string();
  // The -k argument is picked out of the list wherever it stands. The calls are appended to one
  // file, so it shows both how often and in which order the chips were dumped.
  FakeDump(
      "k=$(printf '%s\\n' \"$@\" | grep '^-k')\n"
      "echo \"call $k\" >> '" +
      calls +
      "'\n"
      "case \"$k\" in\n"
      "  -k2) cat '" +
      (dir_ / "table2.txt").string() +
      "' ;;\n"
      "  -k3) cat '" +
      (dir_ / "table3.txt").string() +
      "' ;;\n"
      "  *) " +
      Table() +
      " ;;\n"
      "esac");
  // A v4 header (v3 for two chips) with the second and third SID address bytes.
  const auto multiChipTune = [&](int chips) {
    std::string bytes = "PSID";
    bytes.resize(0x7C, '\0');
    // The third address exists only from header version 4 on. The byte at 0x7B is set for both
    // kinds of tune, so the tune with version 3 also checks that it is not taken for a third chip.
    bytes[0x05] = static_cast<char>(chips == 3 ? 4 : 3);
    bytes[0x0F] = 1;
    // In this header format 0x42 stands for a chip at $D420, and 0x44 below for one at $D440.
    bytes[0x7A] = 0x42;
    bytes[0x7B] = 0x44;
    bytes += "tune data";
    const fs::path path = dir_ / ("tune" + std::to_string(chips) + ".sid");
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  };
  // Does for several chips what Expected does for one, always at speed 3 and skip 0. The caller
  // can also get the number of notes that found no channel, and ask for instruments and key-offs.
  const auto expected = [&](bool a2t, int chips, std::uint32_t* noChannel = nullptr,
                            InstrumentOptions instruments = {}) {
    // All three tables are loaded whatever the number of chips. The count given to ChipTables
    // decides how many of them take part, and the stores stay alive until the module has been
    // written.
    DumpStore tables[3];
    testing::LoadLines(lines_, tables[0]);
    testing::LoadLines(chip2, tables[1]);
    testing::LoadLines(chip3, tables[2]);
    const DumpStore* const all[] = {&tables[0], &tables[1], &tables[2]};
    MemoryStream m;
    CrcTableType crc;
    BuildCrcTable(crc);
    const ChipTables given(all, static_cast<std::size_t>(chips));
    if (a2t) {
      const InstrumentPlan plan = PlanInstruments(given, {3, 0}, instruments);
      a2t::WriteA2tModule(m, given, {3, 0}, crc, plan.Additions());
    } else {
      const std::uint32_t n = sng::WriteSngSong(m, given, {3, 0});
      if (noChannel != nullptr) *noChannel = n;
    }
    return std::string(m.bytes().begin(), m.bytes().end());
  };
  const std::string out = (dir_ / "out.a2t").string();
  const std::string sng = (dir_ / "out.sng").string();

  struct Case {
    // The number of chips in the tune's header, as opposed to converted below, which --chips can
    // make smaller.
    int declared;
    std::vector<std::string> options;
    bool a2t;
    int converted;
    std::string calls;
  };
  // A tune with several chips has its first chip dumped with -k1, where a tune with one chip gets
  // no -k. Chips that --chips leaves out must not be dumped at all, so the log has to end early.
  const std::vector<Case> cases = {
      {3, {}, true, 3, "call -k1\ncall -k2\ncall -k3\n"},
      {2, {}, true, 2, "call -k1\ncall -k2\n"},
      {3, {"--chips", "2"}, true, 2, "call -k1\ncall -k2\n"},
      {3, {}, false, 3, "call -k1\ncall -k2\ncall -k3\n"},
      {2, {}, false, 2, "call -k1\ncall -k2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.declared) + " chips declared, " + std::to_string(c.converted) +
                 " converted, " + (c.a2t ? "A2T" : "SNG"));
    fs::remove(calls);
    std::vector<std::string> a = {"--speed", "3", "--skip", "0"};
    a.insert(a.end(), c.options.begin(), c.options.end());
    const std::string tune = multiChipTune(c.declared);
    const std::string output = c.a2t ? out : sng;
    a.insert(a.end(), {tune, output});
    ASSERT_EQ(Run(a), 0) << err_.str();
    EXPECT_EQ(ReadFile(calls), c.calls);
    EXPECT_EQ(ReadFile(output), expected(c.a2t, c.converted));
    // Chip 3's third voice has two notes, which an SNG song has no channel for.
    const std::string dropped =
        c.a2t || c.converted < 3
            ? ""
            : "tovarel-convert: " + tune +
                  ": warning: chip 3 voice 3 has no channel in an SNG song: 2 notes not written\n";
    // Standard error is compared as a whole, so a warning in a case that should have none fails
    // too.
    EXPECT_EQ(err_.str(), "tovarel-convert: " + tune + ": song 1 of 1\n" + dropped +
                              "tovarel-convert: Conversion done: " + output + "\n");
  }
  std::uint32_t noChannel = 0;
  // Checks the test's own data: the core's writer must count the same two notes that the warning
  // above names.
  expected(false, 3, &noChannel);
  EXPECT_EQ(noChannel, 2u);

  // --chips 1: chip 1's table alone, converted as a tune of one chip always was.
  fs::remove(calls);
  ASSERT_EQ(Run({"--speed", "3", "--skip", "0", "--chips", "1", multiChipTune(3), out}), 0)
      << err_.str();
  EXPECT_EQ(ReadFile(calls), "call -k1\n");
  // Expected knows only chip 1's lines, so a match means that the other two chips left no trace in
  // the module.
  EXPECT_EQ(ReadFile(out), Expected(true, 3, 0));

  // Instruments and key-offs on the channels of every chip.
  ASSERT_EQ(
      Run({"--speed", "3", "--skip", "0", "--instruments", "--note-offs", multiChipTune(3), out}),
      0)
      << err_.str();
  // The pair {true, true} stands for --instruments and --note-offs.
  EXPECT_EQ(ReadFile(out), expected(true, 3, nullptr, {true, true}));

  // More chips than declared: those there are, and a word.
  const std::string two = multiChipTune(2);
  ASSERT_EQ(Run({"--speed", "3", "--skip", "0", "--chips", "3", two, out}), 0) << err_.str();
  // The header wins over the option: two chips are converted, and the run succeeds with a warning.
  EXPECT_EQ(ReadFile(out), expected(true, 2));
  EXPECT_EQ(err_.str(), "tovarel-convert: " + two +
                            ": warning: --chips 3: the tune declares 2 SID chips, converting 2\n"
                            "tovarel-convert: " +
                            two +
                            ": song 1 of 1\n"
                            "tovarel-convert: Conversion done: " +
                            out + "\n");

  // The report has a line for each of the nine voices.
  ASSERT_EQ(Run({"--speed", "3", "--skip", "0", "--report", multiChipTune(3), out}), 0)
      << err_.str();
  const std::string report = out_.str();
  // Each row of the report starts with the voice's number, so the line break in front and the
  // space behind keep 9 from matching inside another figure. The absence of row 10 fixes the
  // number of voices at nine.
  EXPECT_NE(report.find("\n9 "), std::string::npos) << report;
  EXPECT_NE(report.find("\nall "), std::string::npos) << report;
  EXPECT_EQ(report.find("\n10 "), std::string::npos) << report;
}

// The real dump program on the shared multi-chip tunes: the module holds, channel by channel,
// what each chip's own table (siddump -k1, -k2, -k3) converts to.
TEST_F(ConvertCli, RealMultiChipTunesAgainstEachChipsTable) {
  // The dump program is taken from the folder of the built converter, which is also where the run
  // itself is told to look for it.
  const fs::path bin = fs::path(TOVAREL_CONVERT_BINARY).parent_path();
  env_.programDir = bin.string();
  for (const auto& [tune, chips] : {std::pair{"hope_3sid", 3}, std::pair{"prophet64_2sid", 2}}) {
    SCOPED_TRACE(tune);
    const fs::path sid = fs::path(TOVAREL_SHARED_DIR) / "sids" / (std::string(tune) + ".sid");
    // GTEST_SKIP returns from the whole test, so a missing first tune also leaves out the second.
    if (!fs::exists(sid)) GTEST_SKIP() << "no " << sid;
    DumpStore tables[3];
    for (int c = 0; c < chips; ++c) {
      // Song 0 for 60 seconds is what the run below asks for with --song 1 and its default length.
      // The two must agree, or the tables would differ for a reason that has nothing to do with
      // the conversion.
      const std::string command = "'" + (bin / "siddump").string() + "' -a0 -t60 -k" +
                                  std::to_string(c + 1) + " '" + sid.string() + "' 2>/dev/null";
      // pclose as the deleter ends the pipe on every way out of this scope, including a failed
      // ASSERT.
      std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
      ASSERT_NE(pipe, nullptr);
      DumpTableParser parser(tables[c]);
      char buffer[4096];
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) {
        // The pieces end wherever the buffer does, often in the middle of a line, so the parser
        // has to carry the rest over. Finish then tells it that no more text follows.
        parser.Feed(std::string_view(buffer, n));
      }
      parser.Finish();
      // 60 seconds at 50 frames a second give 3,000 lines, and the count is two higher. A short
      // table here means the dump failed, whose messages were sent to /dev/null.
      ASSERT_EQ(tables[c].DumpLineCount, 3002) << "chip " << c + 1;
    }
    const DumpStore* const given[] = {&tables[0], &tables[1], &tables[2]};
    const ChipTables chipTables(given, static_cast<std::size_t>(chips));
    for (const bool a2t : {true, false}) {
      const std::string out = (dir_ / (a2t ? "m.a2t" : "m.sng")).string();
      ASSERT_EQ(Run({"--song", "1", "--speed", "6", "--skip", "0", sid.string(), out}), 0)
          << err_.str();
      MemoryStream m;
      if (a2t) {
        CrcTableType crc;
        BuildCrcTable(crc);
        a2t::WriteA2tModule(m, chipTables, {6, 0}, crc);
      } else {
        sng::WriteSngSong(m, chipTables, {6, 0});
      }
      // A plain comparison in EXPECT_TRUE keeps a failure from printing two whole binary modules,
      // as EXPECT_EQ would.
      EXPECT_TRUE(ReadFile(out) == std::string(m.bytes().begin(), m.bytes().end()))
          << (a2t ? "A2T" : "SNG") << " differs from the tables converted chip by chip";
    }
  }
}

// Without --song a tune plays its start song, as every SID player does, and the line on
// standard error says which; --song and --all-songs choose for themselves.
TEST_F(ConvertCli, StartSongByDefault) {
  FakeDump(Table());
  // The start song is the last one, so a program that ignored the header and took song 1 would be
  // noticed.
  const std::string tune = Tune("start.sid", 19, 19);
  const std::string out = (dir_ / "o.a2t").string();
  struct Case {
    std::vector<std::string> options;
    std::string args;  // the first arguments of the dump program
    std::string said;  // the first line on standard error
  };
  const std::vector<Case> cases = {
      {{}, "-a18\n", "start.sid: song 19 of 19"},
      {{"--song", "2"}, "-a1\n", "start.sid: song 2 of 19"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> a = c.options;
    a.insert(a.end(), {"--speed", "6", tune, out});
    ASSERT_EQ(Run(a), 0) << err_.str();
    EXPECT_EQ(ReadFile(dir_ / "args.txt").rfind(c.args, 0), 0u) << ReadFile(dir_ / "args.txt");
    // Joining dir_ with the expected text works because that text starts with the tune's file
    // name; the rest simply follows it.
    EXPECT_EQ(err_.str().rfind("tovarel-convert: " + (dir_ / c.said).string() + "\n", 0), 0u)
        << err_.str();
  }
  // A start song beyond the song count, or none, is song 1.
  for (const int start : {0, 20}) {
    // 0 names no start song and 20 is past the 19 there are, and both must arrive as -a0.
    ASSERT_EQ(Run({"--speed", "6", Tune("odd.sid", 19, start), out}), 0) << err_.str();
    EXPECT_EQ(ReadFile(dir_ / "args.txt").rfind("-a0\n", 0), 0u);
  }
}

TEST_F(ConvertCli, DumpFailuresSayWhy) {
  const std::string tune = Tune("t.sid");
  const std::string out = (dir_ / "o.sng").string();
  struct Case {
    std::string script;
    std::string says;  // the whole of standard error, TUNE standing for the tune's path
  };
  // The program's prefix becomes lower case behind the tune's name. In the second case the script
  // names its descriptor path, and the user must see the tune's own path instead. The last case
  // closes both outputs and keeps running: reading ends at once, so the time limit has to cover
  // the wait for the exit as well.
  const std::vector<Case> cases = {
      {"echo 'Warning: init ran long' >&2; echo 'Error: CPU jammed in playroutine' >&2; exit 1",
       "tovarel-convert: TUNE: song 1 of 1\n"
       "tovarel-convert: TUNE: warning: init ran long\n"
       "tovarel-convert: TUNE: error: CPU jammed in playroutine\n"},
      {"echo \"Error: cannot open the SID file $last\" >&2; exit 1",
       "tovarel-convert: TUNE: song 1 of 1\n"
       "tovarel-convert: TUNE: error: cannot open the SID file TUNE\n"},
      {"exit 3",
       "tovarel-convert: TUNE: song 1 of 1\n"
       "tovarel-convert: TUNE: the dump program failed (exit status 3)\n"},
      {"kill -SEGV $$",
       "tovarel-convert: TUNE: song 1 of 1\n"
       "tovarel-convert: TUNE: the dump program was ended by signal SIGSEGV (Segmentation "
       "fault)\n"},
      {"exec sleep 30",
       "tovarel-convert: TUNE: song 1 of 1\n"
       "tovarel-convert: TUNE: the dump program ran longer than 0.5 s and was ended\n"},
      {"exec >&- 2>&-; sleep 30",
       "tovarel-convert: TUNE: song 1 of 1\n"
       "tovarel-convert: TUNE: the dump program ran longer than 0.5 s and was ended\n"},
  };
  // Half a second keeps the two cases that sleep for 30 seconds short. The limit also holds for
  // the later runs in this test, whose scripts end quickly.
  env_.dumpTimeLimit = 500ms;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    FakeDump(c.script);
    std::string want = c.says;
    // Puts the real path in for each TUNE. The loop ends only because that path does not contain
    // the word itself.
    for (std::size_t at; (at = want.find("TUNE")) != std::string::npos;) want.replace(at, 4, tune);
    EXPECT_EQ(Run({tune, out}), 1);
    EXPECT_EQ(err_.str(), want);
    EXPECT_TRUE(FolderNames(dir_ / "tmp").empty());
  }
  EXPECT_FALSE(fs::exists(out));

  // The same kind of message with a good table and exit status 0: the warning must be shown
  // without turning the run into a failure.
  FakeDump(Table() + "; echo 'Warning: song 3 beyond the song count' >&2");
  EXPECT_EQ(Run({"--speed", "6", "--skip", "0", tune, out}), 0);
  EXPECT_EQ(err_.str(), "tovarel-convert: " + tune + ": song 1 of 1\ntovarel-convert: " + tune +
                            ": warning: song 3 beyond the song count\n"
                            "tovarel-convert: Conversion done: " +
                            out + "\n")
      << "the dump program's warnings are passed on";

  // The song line is still printed here, since the failure comes only when the program is started.
  // With the missing temporary folder further down, the run stops before that line.
  fs::remove(dir_ / "bin" / "siddump");
  EXPECT_EQ(Run({tune, out}), 1);
  EXPECT_EQ(err_.str(), "tovarel-convert: " + tune + ": song 1 of 1\ntovarel-convert: " + tune +
                            ": cannot start the dump program " +
                            (dir_ / "bin" / "siddump").string() + ": No such file or directory\n");

  env_.tempDir = (dir_ / "no such folder").string();
  EXPECT_EQ(Run({tune, out}), 1);
  EXPECT_EQ(err_.str(), "tovarel-convert: " + tune + ": cannot create a temporary file in \"" +
                            env_.tempDir + "\": No such file or directory\n");
}

// The program itself, ended by SIGTERM, SIGINT or SIGKILL while the dump program runs: no
// temporary file stays, the tune's copy never having had a name; the first two end the dump
// program too.
TEST_F(ConvertCli, SignalEndsTheDumpProgramAndRemovesTemporaryFiles) {
  const fs::path program = dir_ / "bin" / "tovarel-convert";
  // exec replaces the shell and keeps its process id, so the number in child.pid is that of the
  // sleeping process.
  FakeDump("echo $$ > '" + (dir_ / "child.pid").string() + "'; exec sleep 30");
  fs::copy_file(TOVAREL_CONVERT_BINARY, program);
  const std::string tune = Tune("t.sid");
  for (const int sig : {SIGTERM, SIGINT, SIGKILL}) {
    SCOPED_TRACE(sig);
    // The loop below waits for this file to have contents, and one left from the signal before
    // would give it the id of an ended process.
    fs::remove(dir_ / "child.pid");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
      // Its status lines are not the test's output.
      if (::freopen("/dev/null", "w", stderr) == nullptr) ::_exit(126);
      const std::string out = (dir_ / "o.sng").string();
      ::execl(program.c_str(), program.c_str(), tune.c_str(), out.c_str(), nullptr);
      ::_exit(127);
    }
    // Waits up to 5 seconds for the dump program to run. Testing for contents and not for
    // existence matters, because the shell creates the file before it writes the number.
    for (int i = 0; i < 500 && ReadFile(dir_ / "child.pid").empty(); ++i) {
      std::this_thread::sleep_for(10ms);
    }
    const pid_t child = std::stoi(ReadFile(dir_ / "child.pid"));
    EXPECT_EQ(ReadFile(dir_ / "tune.copy"), ReadFile(tune)) << "the dump program reads the tune";
    EXPECT_TRUE(FolderNames(dir_ / "tmp").empty()) << "the tune's copy has no name";
    ::kill(pid, sig);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The program has to die of the signal itself, so that its parent sees an interruption.
    // Exiting with some status after tidying up would not do.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig);
    EXPECT_TRUE(FolderNames(dir_ / "tmp").empty());
    if (sig == SIGKILL) {
      ::kill(child, SIGKILL);  // nothing is left to end it
      continue;
    }
    // Ended means gone, or a zombie that its new parent has not reaped yet.
    const auto ended = [child] {
      // The line reads like "123 (sleep) S ...", with the state two characters past the closing
      // bracket. The last bracket is searched for because the program's name may contain one. An
      // empty string means the process has no entry any more.
      const std::string stat = ReadFile("/proc/" + std::to_string(child) + "/stat");
      const auto paren = stat.rfind(')');
      return stat.empty() || (paren != std::string::npos && stat.substr(paren + 2, 1) == "Z");
    };
    bool gone = false;
    // The dump program may end shortly after the converter, so it gets up to 5 seconds.
    for (int i = 0; i < 500 && !gone; ++i) {
      gone = ended();
      if (!gone) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(gone) << "the dump program was ended";
    EXPECT_FALSE(fs::exists(dir_ / "o.sng"));
  }
}

// Without --speed and --skip both are chosen and said; the module is the one of that grid.
TEST_F(ConvertCli, GridChosenFromTheTable) {
  // Voice 0 starts a note every 4 lines from the second table line: speed 4, skip 1.
  lines_.clear();
  for (int i = 0; i < 40; ++i)
    lines_.push_back(testing::Voice0Line("C-4", i % 4 == 1 ? "41" : (i % 4 == 2 ? "40" : "..")));
  std::ofstream(table_, std::ios::binary) << testing::TableText(lines_);
  const std::string out = (dir_ / "o.sng").string();
  struct Case {
    std::vector<std::string> options;
    std::string said;  // empty: nothing chosen, nothing said
    int speed, skip;
  };
  const std::vector<Case> cases = {
      {{}, "speed 4, skip 1: 10 of 10 notes written", 4, 1},
      {{"--speed", "auto"}, "speed 4, skip 1: 10 of 10 notes written", 4, 1},
      {{"--speed", "auto", "--skip", "auto"}, "speed 4, skip 1: 10 of 10 notes written", 4, 1},
      {{"--speed", "8", "--skip", "auto"},
       "speed 8, skip 1: 5 of 10 notes written; 5 lost between row starts",
       8,
       1},
      {{"--skip", "auto"},
       "speed 6, skip 1: 4 of 10 notes written; 6 lost between row starts",
       6,
       1},
      {{"--speed", "auto", "--skip", "3"},
       "speed 1, skip 3: 9 of 10 notes written; 1 lost between row starts",
       1,
       3},
      {{"--speed", "4"}, "", 4, 0},
      {{"--skip", "1"}, "", 6, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {table_, out});
    ASSERT_EQ(Run(args), 0) << err_.str();
    // Compares with a module written for the expected grid, so the values announced are also the
    // ones used.
    EXPECT_EQ(ReadFile(out), Expected(false, c.speed, c.skip));
    if (!c.said.empty()) {
      EXPECT_EQ(err_.str().rfind("tovarel-convert: " + c.said + "\n", 0), 0u) << err_.str();
    } else {
      EXPECT_EQ(err_.str().find("tovarel-convert: speed "), std::string::npos) << err_.str();
    }
  }
}

// The report's figures against a count made here from the table's own lines.
TEST_F(ConvertCli, ReportFigures) {
  // 200 lines. Voice 1 strikes a note on lines 0, 3, 6, ... and releases it on the line
  // after; voice 3 opens its gate on line 1 and holds it, changing its waveform on lines 11,
  // 21, ...: one note, and a step each time.
  lines_.clear();
  for (int i = 0; i < 200; ++i) {
    lines_.push_back(testing::TableLine(
        {testing::VoiceCell{"C-4", i % 3 == 0 ? "41" : (i % 3 == 1 ? "40" : "..")},
         testing::VoiceCell{},
         testing::VoiceCell{"E-5", i % 10 == 1 ? (i % 20 == 1 ? "11" : "21") : ".."}}));
  }
  std::ofstream(table_, std::ios::binary) << testing::TableText(lines_);
  const int speed = 3, skip = 0;
  // Count: rows start on lines 0, 3, ..., 198 (67 rows); voice 1's notes are on each; voice
  // 3's note on line 1 lies between row starts, and its steps on the lines 1 + 10k that are
  // multiples of 3 (21, 51, 81, 111, 141, 171) are written.
  int v0 = 0, v2Steps = 0;
  for (int i = 0; i < 200; ++i) {
    v0 += i % 3 == 0;
    v2Steps += i % 10 == 1 && i > 1 && i % speed == skip;
  }
  // Rounds up, since a last row that is only partly filled still counts: (200 + 2) / 3 is 67.
  const int rows = (200 + speed - 1) / speed;
  const std::string out = (dir_ / "o.a2t").string();
  ASSERT_EQ(Run({"--report=json", "--speed", "3", "--skip", "0", table_, out}), 0) << err_.str();
  // Writes one voice in the order of the report's keys. The figures this table cannot produce,
  // such as notes without a name, are fixed at 0.
  const auto voice = [](int notes, int written, int lost, int steps) {
    return "{\"notes\":" + std::to_string(notes) + ",\"written\":" + std::to_string(written) +
           ",\"lost\":" + std::to_string(lost) +
           ",\"no_name\":0,\"octave_0\":0,\"noise\":0,\"no_channel\":0,\"drum_hits\":0,"
           "\"steps\":" +
           std::to_string(steps) + ",\"notes_beyond_header\":0}";
  };
  // The key "all" is the sum over the voices: 68 notes, of which 67 are written and 1 is lost. The
  // 67 rows need two patterns of 64 rows, but the A2T module is filled up to 64 patterns and
  // reports that number.
  EXPECT_EQ(out_.str(), "{\"input\":\"" + table_ + "\",\"output\":\"" + out +
                            "\",\"format\":\"a2t\",\"speed\":3,\"skip\":0,\"voices\":[" +
                            voice(v0, v0, 0, 0) + "," + voice(0, 0, 0, 0) + "," +
                            voice(1, 0, 1, v2Steps) + "],\"all\":" + voice(v0 + 1, v0, 1, v2Steps) +
                            ",\"rows\":" + std::to_string(rows) +
                            ",\"patterns\":64,\"patterns_beyond_header\":0}\n");
  ASSERT_EQ(Run({"--report", "--speed", "3", "--skip", "0", table_, out}), 0) << err_.str();
  EXPECT_EQ(
      out_.str(),
      table_ + " -> " + out +
          " (A2T, speed 3, skip 0)\n"
          "voice      notes    written       lost    no name   octave 0  drum hits      steps\n"
          "1             67         67          0          0          0          0          0\n"
          "2              0          0          0          0          0          0          0\n"
          "3              1          0          1          0          0          0          6\n"
          "all           68         67          1          0          0          0          6\n"
          "rows 67, patterns 64, beyond the 64 in the header 0 with 0 notes\n");
  // The SNG table has no column for octave 0, which is a limit of A2T, and its last line has no
  // count of patterns beyond a header.
  ASSERT_EQ(Run({"--report", "--format", "sng", "--speed", "3", "--skip", "0", table_,
                 (dir_ / "o.sng").string()}),
            0);
  EXPECT_EQ(out_.str(),
            table_ + " -> " + (dir_ / "o.sng").string() +
                " (SNG, speed 3, skip 0)\n"
                "voice      notes    written       lost    no name  drum hits      steps\n"
                "1             67         67          0          0          0          0\n"
                "2              0          0          0          0          0          0\n"
                "3              1          0          1          0          0          6\n"
                "all           68         67          1          0          0          6\n"
                "rows 67, patterns 3\n");
}

// A tune whose voices reach many new notes without opening their gates gets one line naming
// --gate-ons; with --gate-ons or --playable it does not.
TEST_F(ConvertCli, HiddenGatesHint) {
  const fs::path table = fs::path(TOVAREL_SHARED_DIR) / "tables" / "airwolf.a0.t60.txt";
  if (!fs::exists(table)) GTEST_SKIP() << "no shared table " << table;
  const std::string out = (dir_ / "o.a2t").string();
  ASSERT_EQ(Run({table.string(), out}), 0) << err_.str();
  EXPECT_NE(err_.str().find("tovarel-convert: " + table.string() +
                            ": voices 1, 2, 3: 749 new notes without a new gate, 3 gate-ons; "
                            "--gate-ons (siddump -g) shows gates that close and open again "
                            "within a frame\n"),
            std::string::npos)
      << err_.str();
  // The opposite case: a tune whose notes open their gates must not get the hint.
  const fs::path monty = fs::path(TOVAREL_SHARED_DIR) / "tables" / "monty_on_the_run.a0.t60.txt";
  ASSERT_EQ(Run({monty.string(), out}), 0) << err_.str();
  EXPECT_EQ(err_.str().find("--gate-ons"), std::string::npos) << err_.str();
}

// A 900-second table at speed 2 gives 352 patterns, of which the tracker plays the 64 that the
// header describes: said on standard error. --split writes one module per 64 patterns, each
// a complete module, and together they hold every pattern of the long module.
TEST_F(ConvertCli, SplitKeepsLongTunesPlayable) {
  const fs::path table = fs::path(TOVAREL_SHARED_DIR) / "tables" / "monty_on_the_run.a0.t900.txt";
  if (!fs::exists(table)) GTEST_SKIP() << "no shared table " << table;
  const std::string whole = (dir_ / "long.a2t").string();
  ASSERT_EQ(Run({"--speed", "2", "--skip", "0", table.string(), whole}), 0) << err_.str();
  const std::string module = ReadFile(whole);
  // The module is a header of 176 bytes and 2,304 bytes for each pattern. The 22,500 rows at 64
  // rows a pattern give 352 patterns, the last of them partly filled.
  ASSERT_EQ(module.size(), 176u + 352u * 2304u);
  int unplayed = 0;
  // Counts the notes independently of the program. It starts behind the 64th pattern and goes from
  // cell to cell: a cell has 4 bytes with the note first, and a row has 9 cells, or 36 bytes. The
  // table has one chip, so only the first 12 bytes of each row can hold its notes.
  for (std::size_t at = 176 + 64 * 2304; at < module.size(); at += 4) {
    unplayed += (at - 176) % 36 < 12 && module[at] != 0;  // channels 0 to 2 of each row
  }
  EXPECT_EQ(err_.str(), "tovarel-convert: " + table.string() + ": warning: " + Grouped(unplayed) +
                            " notes lie in the 288 patterns past the 64 that the module's header "
                            "describes, which the tracker does not play (--split writes one "
                            "module per 64 patterns)\n"
                            "tovarel-convert: Conversion done: " +
                            whole + "\n");

  const std::string split = (dir_ / "part.a2t").string();
  ASSERT_EQ(Run({"--split", "--report", "--speed", "2", "--skip", "0", table.string(), split}), 0)
      << err_.str();
  EXPECT_NE(out_.str().find("\nrows 22,500, patterns 352, in 6 modules of at most 64 patterns\n"),
            std::string::npos)
      << out_.str();
  std::string said;
  for (int k = 1; k <= 6; ++k) {
    SCOPED_TRACE(k);
    const fs::path part = dir_ / ("part-" + std::to_string(k) + ".a2t");
    // The lines expected on standard error are gathered here and compared after the loop. They are
    // all there may be, so the warning about unplayed patterns must be gone.
    said += "tovarel-convert: Conversion done: " + part.string() + "\n";
    const std::string bytes = ReadFile(part);
    const testing::Bytes m(bytes.begin(), bytes.end());
    ASSERT_EQ(m.size(), 147632u) << "64 patterns, no more";
    testing::ExpectHeader(m, 2);
    testing::ExpectValidChecksum(m);
    // The long module's patterns in order; the last part ends in all-zero fillers.
    const std::string patterns = module.substr(176 + (k - 1) * 64 * 2304, 64 * 2304);
    EXPECT_TRUE(bytes.compare(176, patterns.size(), patterns) == 0);
    // For the first five parts this position is the end of the file and nothing is searched. In
    // the sixth it covers the 32 filler patterns.
    EXPECT_EQ(bytes.find_first_not_of('\0', 176 + patterns.size()), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(dir_ / "part-7.a2t"));
  // The name given as OUTPUT is only the pattern for the numbered names; no file is written under
  // it.
  EXPECT_FALSE(fs::exists(split));
  EXPECT_EQ(err_.str(), said);
}

// --split with -o and --all-songs: NAME-SS-1.a2t for each song; a short song is one module.
TEST_F(ConvertCli, SplitInBatches) {
  FakeDump(Table());
  const std::string tune = Tune("Game.sid", 2);
  fs::create_directories(dir_ / "out");
  ASSERT_EQ(Run({"--split", "--all-songs", "--speed", "6", "-o", (dir_ / "out").string(), tune}), 0)
      << err_.str();
  EXPECT_EQ(FolderNames(dir_ / "out"),
            (std::vector<std::string>{"Game-01-1.a2t", "Game-02-1.a2t"}));
  EXPECT_EQ(ReadFile(dir_ / "out" / "Game-02-1.a2t"), Expected(true, 6, 0));
}

// The instruments made and the key-offs, in both report forms; the module is the core's.
TEST_F(ConvertCli, ReportListsInstruments) {
  const std::string out = (dir_ / "o.a2t").string();
  // Speed 1 makes every line a row, so no note is lost and each line of the table can be found in
  // the counts.
  const std::vector<std::string> options = {
      "--instruments", "--note-offs", "--speed", "1", "--skip", "0"};
  std::vector<std::string> args = options;
  // The report option goes in first so that args[0] can be swapped for the JSON form below, with
  // all else unchanged.
  args.insert(args.begin(), "--report");
  args.insert(args.end(), {table_, out});
  ASSERT_EQ(Run(args), 0) << err_.str();
  const std::string text = out_.str();
  // The narrow pulse is the 41 of C-4 and D-4, which counts both although the gate stays open
  // between them. The sawtooth is the 21 of F#5, and the one key-off is the 40 on the third line.
  EXPECT_NE(text.find("rows 4, patterns 64, beyond the 64 in the header 0 with 0 notes\n"
                      "instrument  sound          ADSR       notes\n"
                      "1           narrow pulse   0000           2\n"
                      "2           sawtooth       0000           1\n"
                      "key-offs 1\n"),
            std::string::npos)
      << text;
  args[0] = "--report=json";
  ASSERT_EQ(Run(args), 0) << err_.str();
  EXPECT_NE(out_.str().find(",\"instruments\":[{\"number\":1,\"sound\":\"narrow pulse\","
                            "\"adsr\":\"0000\",\"notes\":2},{\"number\":2,\"sound\":"
                            "\"sawtooth\",\"adsr\":\"0000\",\"notes\":1}],\"key_offs\":1}\n"),
            std::string::npos)
      << out_.str();

  DumpStore store;
  testing::LoadLines(lines_, store);
  const InstrumentPlan plan = PlanInstruments(store, {1, 0}, {true, true});
  CrcTableType crc;
  BuildCrcTable(crc);
  MemoryStream m;
  a2t::WriteA2tModule(m, store, {1, 0}, crc, plan.Additions());
  // Both runs wrote to the same path, so this compares the module of the JSON run.
  EXPECT_EQ(ReadFile(out), std::string(m.bytes().begin(), m.bytes().end()));
}

// Several inputs into a folder: a failure in the middle is named, the others are written.
TEST_F(ConvertCli, BatchWithAFailureInTheMiddle) {
  const fs::path outDir = dir_ / "out";
  fs::create_directories(outDir);
  const std::string second = (dir_ / "second.txt").string();
  std::ofstream(second, std::ios::binary) << testing::TableText(lines_);
  const std::string missing = (dir_ / "missing.txt").string();
  // One failed input is enough for status 1, but the input after it must still be converted.
  ASSERT_EQ(Run({"--format", "sng", "--speed", "2", "--skip", "0", "-o", outDir.string(), table_,
                 missing, second}),
            1);
  EXPECT_EQ(ReadFile(outDir / "table.sng"), Expected(false, 2, 0));
  EXPECT_EQ(ReadFile(outDir / "second.sng"), Expected(false, 2, 0));
  EXPECT_EQ(FolderNames(outDir), (std::vector<std::string>{"second.sng", "table.sng"}));
  const std::string cannot = "Cannot open file \"" + missing + "\": No such file or directory";
  // The failure is named twice: where it happened, and again after the totals, so that it can be
  // found at the end of a long run.
  EXPECT_EQ(err_.str(), "tovarel-convert: written: " + (outDir / "table.sng").string() +
                            "\n"
                            "tovarel-convert: " +
                            cannot + "\n" +
                            "tovarel-convert: written: " + (outDir / "second.sng").string() +
                            "\n"
                            "tovarel-convert: 2 written, 1 failed\n"
                            "tovarel-convert: failed: " +
                            cannot + "\n");

  // Covers the long name of -o in its joined form, and status 0 for a batch without failures.
  ASSERT_EQ(Run({"--format", "a2t", "--speed", "2", "--skip", "0",
                 "--output-dir=" + outDir.string(), table_, second}),
            0);
  EXPECT_EQ(ReadFile(outDir / "table.a2t"), Expected(true, 2, 0));
  EXPECT_NE(err_.str().find("2 written, 0 failed"), std::string::npos);

  // Two inputs of the same name would write one output twice: the second one fails.
  fs::create_directories(dir_ / "sub");
  // The names of the outputs come from the file name without its folder, so both inputs lead to
  // table.sng.
  fs::copy_file(table_, dir_ / "sub" / "table.txt");
  EXPECT_EQ(Run({"--format", "sng", "-o", outDir.string(), table_,
                 (dir_ / "sub" / "table.txt").string()}),
            1);
  EXPECT_NE(err_.str().find("1 written, 1 failed"), std::string::npos) << err_.str();
  EXPECT_NE(err_.str().find("another INPUT gives the same OUTPUT"), std::string::npos);
}

// On a terminal, a batch run shows a progress bar on standard error instead of a line per file.
TEST_F(ConvertCli, ProgressBarOnATerminal) {
  // The streams here are strings, so the run has to be told that it writes to a terminal.
  env_.errIsTerminal = true;
  fs::create_directories(dir_ / "out");
  const std::string second = (dir_ / "second.txt").string();
  std::ofstream(second, std::ios::binary) << testing::TableText(lines_);
  ASSERT_EQ(Run({"--format", "sng", "--speed", "2", "--skip", "0", "-o", (dir_ / "out").string(),
                 table_, second}),
            0);
  const std::string e = err_.str();
  // The bar has 30 places, and 1 of 2 files done fills 15 of them. The carriage return goes back
  // to the start of the line, and the escape sequence clears the rest of it, so a shorter file
  // name leaves nothing of a longer one behind.
  EXPECT_NE(e.find("\r[..............................] 0/2 table.txt\x1b[K"), std::string::npos)
      << e;
  EXPECT_NE(e.find("\r[###############...............] 1/2 second.txt\x1b[K"), std::string::npos)
      << e;
  EXPECT_EQ(e.find("written: "), std::string::npos) << e;
  // The bar is wiped before the totals are printed, so they stand on a clean line.
  EXPECT_NE(e.find("\r\x1b[Ktovarel-convert: 2 written, 0 failed\n"), std::string::npos) << e;
}

// Every song of a tune, each with its length from a hand-written song-length list.
TEST_F(ConvertCli, AllSongsWithLengthsFromTheList) {
  // Logs one line of arguments per call. The number of the descriptor may differ from run to run,
  // so sed replaces the path with a fixed word.
  FakeDump(Table() +
           "; for a in \"$@\"; do printf '%s ' \"$a\"; done | sed 's#/dev/fd/[0-9]*#TUNE#' >> '" +
           (dir_ / "calls.txt").string() + "'; echo >> '" + (dir_ / "calls.txt").string() + "'");
  const std::string tune = Tune("Game Tune.sid", 3);
  const std::string unlisted = Tune("other.sid", 1);
  std::string bytes = ReadFile(unlisted);
  // The list is searched by the MD5 of the whole file, so one more byte is enough for a tune that
  // the list does not know.
  bytes += "x";  // another MD5
  std::ofstream(unlisted, std::ios::binary) << bytes;
  const std::string md5 = cli::Md5Hex(ReadFile(tune));
  const fs::path hvsc = dir_ / "hvsc";
  fs::create_directories(hvsc / "DOCUMENTS");
  // The entry has two lengths for a tune of three songs. 3:12 becomes 192 seconds, 0:15.500 is
  // rounded up to 16, and the third song falls back to 60. The path in the comment line is spelled
  // differently from the tune's name, which must not matter, and the last line is there to be
  // counted as malformed.
  std::ofstream(hvsc / "DOCUMENTS" / "Songlengths.md5") << "[Database]\n; /GAMES/Game_Tune.sid\n"
                                                        << md5 << "=3:12 0:15.500\nbroken line\n";
  // Without --songlengths the list is looked for at DOCUMENTS/Songlengths.md5 below this folder.
  env_.hvscBase = hvsc.string();
  const fs::path outDir = dir_ / "out";
  fs::create_directories(outDir);
  ASSERT_EQ(Run({"--all-songs", "--length", "auto", "--format", "a2t", "--speed", "6", "--skip",
                 "0", "-o", outDir.string(), tune, unlisted}),
            0)
      << err_.str();
  EXPECT_EQ(FolderNames(outDir), (std::vector<std::string>{"Game Tune-01.a2t", "Game Tune-02.a2t",
                                                           "Game Tune-03.a2t", "other-01.a2t"}));
  EXPECT_EQ(ReadFile(outDir / "Game Tune-02.a2t"), Expected(true, 6, 0));
  // Shows the order of the work as well as the lengths: all the songs of the first tune, then the
  // second tune.
  EXPECT_EQ(ReadFile(dir_ / "calls.txt"),
            "-a0 -t192 TUNE \n-a1 -t16 TUNE \n-a2 -t60 TUNE \n-a0 -t60 TUNE \n");
  const std::string e = err_.str();
  EXPECT_NE(e.find((hvsc / "DOCUMENTS" / "Songlengths.md5").string() +
                   ": warning: 1 malformed line skipped"),
            std::string::npos)
      << e;
  EXPECT_NE(e.find(tune + ": warning: song 3: the song-length list has no length for this song"),
            std::string::npos)
      << e;
  EXPECT_NE(e.find(unlisted + ": warning: not in the song-length list, dumping the default 60"),
            std::string::npos)
      << e;
  EXPECT_NE(e.find("4 written, 0 failed"), std::string::npos) << e;

  // --songlengths names the list itself; a list that cannot be read fails the tune.
  ASSERT_EQ(Run({"--length", "auto", "--songlengths", (dir_ / "none.md5").string(), tune,
                 (dir_ / "x.a2t").string()}),
            1);
  // A list asked for by name and not found is a failure with status 1. The default length is not
  // used in its place.
  EXPECT_NE(err_.str().find("Cannot open file \"" + (dir_ / "none.md5").string()),
            std::string::npos);
}

}  // namespace
}  // namespace tovarel
