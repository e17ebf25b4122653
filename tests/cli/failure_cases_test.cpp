// SPDX-License-Identifier: MIT
// tovarel-convert where a run could lose a file or pass a failure off as a success: special
// files and odd names as output, files and folders it may not write, a full temporary folder,
// tables without frames or with separator lines, header values past the format, parts of an
// earlier --split, the report of a voice without a channel. Each case runs in a folder of its
// own and checks the exit status, standard error, and that no file changed but those the
// case writes, nor /dev/null.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/convert_cli.h"
#include "convert/a2t_writer.h"
#include "convert/sng_writer.h"
#include "file_watch.h"
#include "table_fixture.h"

namespace tovarel {
namespace {

namespace fs = std::filesystem;
using testing::FileSizeLimit;
using testing::Snapshot;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// The module the core writes for `lines` at the speed and skip given.
std::string Module(const std::vector<std::string>& lines, bool a2t, std::uint8_t speed,
                   std::uint8_t skip) {
  DumpStore store;
  testing::LoadLines(lines, store);
  MemoryStream m;
  if (a2t) {
    CrcTableType crc;
    BuildCrcTable(crc);
    a2t::WriteA2tModule(m, store, {speed, skip}, crc);
  } else {
    sng::WriteSngSong(m, store, {speed, skip});
  }
  return std::string(m.bytes().begin(), m.bytes().end());
}

const std::vector<std::string> kLines = {
    testing::Voice0Line("C-4", "41"), testing::Voice0Line("D-4", "41"),
    testing::Voice0Line("E-4", "40"), testing::Voice0Line("F#5", "21")};

// Voice 3 of every chip: a named note, a gate-off, a note event without a name, a named note
// whose gate is held: three note events, two gate-ons.
const std::vector<std::string> kVoice3Lines = {
    testing::TableLine({testing::VoiceCell{}, testing::VoiceCell{}, {"C-4", "41"}}),
    testing::TableLine({testing::VoiceCell{}, testing::VoiceCell{}, {"D-4", "40"}}),
    testing::TableLine({testing::VoiceCell{}, testing::VoiceCell{}, {"...", "41"}}),
    testing::TableLine({testing::VoiceCell{}, testing::VoiceCell{}, {"E-4", "21"}})};

// A case's folder: the table (kLines) in table.txt, a temporary folder tmp/, and the program
// folder bin/ with a stand-in dump program where the case makes one.
class Bench {
 public:
  explicit Bench(fs::path dir) : dir(std::move(dir)) {
    fs::create_directories(this->dir / "tmp");
    WriteFile(this->dir / "table.txt", testing::TableText(kLines));
    env.programDir = (this->dir / "bin").string();
    env.tempDir = (this->dir / "tmp").string();
  }
  std::string Path(const std::string& name) const { return (dir / name).string(); }
  // The stand-in prints `table` whatever it is asked and records each call in calls.txt.
  void FakeDump(const std::vector<std::string>& table) {
    fs::create_directories(dir / "bin");
    WriteFile(dir / "dumped.txt", testing::TableText(table));
    WriteFile(dir / "bin" / "siddump", "#!/bin/sh\necho \"$@\" >> '" + Path("calls.txt") +
                                           "'\ncat '" + Path("dumped.txt") + "'\n");
    fs::permissions(dir / "bin" / "siddump",
                    fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  }
  // A PSID header of `version`, `songs` songs (big-endian at 14), SID bytes at $7A and $7B.
  std::string Tune(const std::string& name, int version = 2, int songs = 1, int second = 0,
                   int third = 0) {
    std::string bytes = "PSID";
    bytes.resize(0x7C, '\0');
    bytes[0x05] = static_cast<char>(version);
    bytes[0x0E] = static_cast<char>(songs >> 8);
    bytes[0x0F] = static_cast<char>(songs & 0xFF);
    bytes[0x7A] = static_cast<char>(second);
    bytes[0x7B] = static_cast<char>(third);
    bytes += "tune data";
    WriteFile(dir / name, bytes);
    return Path(name);
  }

  // Reads the FIFO `name` on a thread of its own, from now on, into `got`.
  void ReadFifo(const std::string& name) {
    fifo_ = Path(name);
    reader_ = std::thread([this] { got = ReadFile(fifo_); });
  }
  // Waits for the reader; a reader that no writer came to is let go first.
  void JoinReader() {
    if (!reader_.joinable()) return;
    const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    reader_.join();
  }
  ~Bench() { JoinReader(); }

  fs::path dir;
  cli::CliEnvironment env;
  std::string out;     // standard output of the run
  std::string err;     // standard error of the run
  std::string got;     // what the FIFO's reader got
  std::string device;  // the device a case writes into

 private:
  std::string fifo_;
  std::thread reader_;
};

struct CliCase {
  std::string name;
  // Makes the case's files; gives the command line.
  std::function<std::vector<std::string>(Bench&)> setup;
  int status;
  // Lines of standard error, "DIR" standing for the case's folder; none: `check` looks.
  std::vector<std::string> err;
  // Files of the folder that the run writes or makes; "NAME/": everything in folder NAME.
  std::set<std::string> written;
  std::function<void(Bench&)> check = nullptr;
  bool ordinaryUser = false;  // run under an ordinary user's file rights (as root: nobody's)
  rlim_t fileSizeLimit = 0;   // a full disk, as far as this process writes: 0 for none
};

void PrintTo(const CliCase& c, std::ostream* os) { *os << c.name; }

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Root writes any file: the case meets permissions as the user "nobody" does, through the file
// system identity alone (Linux). OpenTo opens the case's folder to that user first.
class OrdinaryUser {
 public:
  static void OpenTo(const fs::path& dir) {
    if (::geteuid() != 0) return;
    for (const fs::path& p : {dir, dir / "tmp"}) fs::permissions(p, fs::perms::all);
  }
  explicit OrdinaryUser(bool wanted) {
    if (!wanted || ::geteuid() != 0) return;
    active_ = true;
    previousGroup_ = ::setfsgid(kNobody);
    previous_ = ::setfsuid(kNobody);
    works_ = ::setfsuid(kNobody) == static_cast<int>(kNobody) &&
             ::setfsgid(kNobody) == static_cast<int>(kNobody);
  }
  ~OrdinaryUser() {
    if (!active_) return;
    ::setfsuid(static_cast<uid_t>(previous_));
    ::setfsgid(static_cast<gid_t>(previousGroup_));
  }
  bool Works() const { return !active_ || works_; }

 private:
  static constexpr uid_t kNobody = 65534;
  bool active_ = false;
  bool works_ = false;
  int previous_ = 0;
  int previousGroup_ = 0;
};

class FailureCases : public ::testing::TestWithParam<CliCase> {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tovarel_cli_cases_" + std::to_string(::getpid()) + "_" + GetParam().name);
    fs::remove_all(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir_, ec)) {
      if (e.is_directory(ec) && !e.is_symlink(ec)) fs::permissions(e.path(), fs::perms::all, ec);
    }
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

TEST_P(FailureCases, StatusMessageAndNoOtherFileChanged) {
  const CliCase& c = GetParam();
  Bench bench(dir_);
  const std::vector<std::string> args = c.setup(bench);
  if (args.empty()) GTEST_SKIP() << "cannot make a device node here";
  if (c.ordinaryUser) OrdinaryUser::OpenTo(dir_);
  const auto before = Snapshot(dir_);
  struct stat null {};
  ASSERT_EQ(::stat("/dev/null", &null), 0);

  std::ostringstream out, err;
  int status = -1;
  {
    OrdinaryUser user(c.ordinaryUser);
    if (!user.Works()) GTEST_SKIP() << "cannot take an ordinary user's file rights as root";
    FileSizeLimit limit(c.fileSizeLimit);
    status = cli::RunConvert(args, bench.env, out, err);
  }
  bench.JoinReader();
  bench.out = out.str();
  bench.err = err.str();

  EXPECT_EQ(status, c.status);
  std::string expected;
  for (const std::string& line : c.err) expected += "tovarel-convert: " + line + "\n";
  if (!c.err.empty()) {
    EXPECT_EQ(err.str(), Replaced(expected, "DIR", dir_.string()));
  }
  auto after = Snapshot(dir_);
  std::erase_if(after, [&](const auto& file) {
    for (const std::string& w : c.written) {
      if (file.first == w || (w.ends_with('/') && file.first.starts_with(w))) return true;
    }
    return false;
  });
  for (const auto& [name, entry] : before) {
    if (c.written.count(name) == 0) {
      EXPECT_TRUE(after.count(name) == 1 && after.at(name) == entry) << name << " changed";
    }
  }
  for (const auto& file : after) EXPECT_EQ(before.count(file.first), 1u) << file.first << " made";
  struct stat nullAfter {};
  ASSERT_EQ(::stat("/dev/null", &nullAfter), 0);
  EXPECT_TRUE(S_ISCHR(nullAfter.st_mode));
  EXPECT_EQ(nullAfter.st_rdev, null.st_rdev);
  EXPECT_EQ(nullAfter.st_ino, null.st_ino);
  if (c.check) c.check(bench);
}

const std::string kLongName = std::string(251, 'n') + ".a2t";  // 255 bytes, the most a name has

std::vector<CliCase> Cases() {
  std::vector<CliCase> cases;
  // A FIFO and a device are written into, never replaced.
  cases.push_back({"FifoIsWrittenInto",
                   [](Bench& b) {
                     EXPECT_EQ(::mkfifo(b.Path("fifo").c_str(), 0600), 0);
                     b.ReadFifo("fifo");
                     return std::vector<std::string>{
                         "--format", "a2t", "--speed",           "3",
                         "--skip",   "0",   b.Path("table.txt"), b.Path("fifo")};
                   },
                   0,
                   {"Conversion done: DIR/fifo"},
                   {},
                   [](Bench& b) { EXPECT_EQ(b.got, Module(kLines, true, 3, 0)); }});
  // A null device of the case's own; where none can be made, /dev/null, but only for a user
  // who could not replace it (/dev may not be written). No command line: the case is skipped.
  cases.push_back({"DeviceIsWrittenInto",
                   [](Bench& b) {
                     std::string device = b.Path("null");
                     if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
                       if (::geteuid() == 0) return std::vector<std::string>{};
                       device = "/dev/null";
                     }
                     b.device = device;
                     return std::vector<std::string>{
                         "--format", "sng", "--speed",           "3",
                         "--skip",   "0",   b.Path("table.txt"), device};
                   },
                   0,
                   {},
                   {},
                   [](Bench& b) {
                     EXPECT_EQ(b.err, "tovarel-convert: Conversion done: " + b.device + "\n");
                     struct stat st {};
                     ASSERT_EQ(::stat(b.device.c_str(), &st), 0);
                     EXPECT_TRUE(S_ISCHR(st.st_mode));
                     EXPECT_EQ(st.st_rdev, makedev(1, 3));
                   }});
  // A write-protected file in a folder that may be written: refused, as the window does.
  cases.push_back({"ReadOnlyOutputIsRefused",
                   [](Bench& b) {
                     WriteFile(b.dir / "old.a2t", "an older module");
                     fs::permissions(b.dir / "old.a2t", fs::perms::owner_read |
                                                            fs::perms::group_read |
                                                            fs::perms::others_read);
                     return std::vector<std::string>{
                         "--speed", "3", "--skip", "0", b.Path("table.txt"), b.Path("old.a2t")};
                   },
                   1,
                   {"Cannot create file \"DIR/old.a2t\": Permission denied"},
                   {},
                   nullptr,
                   true});
  // Names as long as a folder takes: the scratch file's name is short.
  cases.push_back(
      {"LongestOutputName",
       [](Bench& b) {
         return std::vector<std::string>{"--speed",        "3", "--skip", "0", b.Path("table.txt"),
                                         b.Path(kLongName)};
       },
       0,
       {"Conversion done: DIR/" + kLongName},
       {kLongName},
       [](Bench& b) { EXPECT_EQ(ReadFile(b.dir / kLongName), Module(kLines, true, 3, 0)); }});
  // Checked before the tune is dumped: the stand-in is never called.
  cases.push_back({"FolderThatMayNotBeWritten",
                   [](Bench& b) {
                     b.FakeDump(kLines);
                     fs::create_directories(b.dir / "locked");
                     fs::permissions(b.dir / "locked",
                                     fs::perms::owner_read | fs::perms::owner_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
                     return std::vector<std::string>{b.Tune("tune.sid"), b.Path("locked/o.a2t")};
                   },
                   1,
                   {"Cannot create file \"DIR/locked/o.a2t\": Permission denied"},
                   {},
                   nullptr,
                   true});
  cases.push_back({"LinkToAFolder",
                   [](Bench& b) {
                     b.FakeDump(kLines);
                     fs::create_directories(b.dir / "folder");
                     fs::create_directory_symlink("folder", b.dir / "link.a2t");
                     return std::vector<std::string>{b.Tune("tune.sid"), b.Path("link.a2t")};
                   },
                   1,
                   {"Cannot create file \"DIR/link.a2t\": Is a directory"},
                   {}});
  cases.push_back(
      {"LinkToAFolderInABatch",
       [](Bench& b) {
         b.FakeDump(kLines);
         fs::create_directories(b.dir / "out" / "folder");
         fs::create_directory_symlink("folder", b.dir / "out" / "tune.a2t");
         return std::vector<std::string>{"-o", b.Path("out"), b.Tune("tune.sid")};
       },
       1,
       {"DIR/tune.sid: song 1 of 1", "Cannot create file \"DIR/out/tune.a2t\": Is a directory",
        "0 written, 1 failed", "failed: Cannot create file \"DIR/out/tune.a2t\": Is a directory"},
       {}});
  // The tune's copy cannot be written: the message names the folder, not /dev/fd/N.
  cases.push_back({"FullTemporaryFolder",
                   [](Bench& b) {
                     b.FakeDump(kLines);
                     return std::vector<std::string>{b.Tune("tune.sid"), b.Path("o.a2t")};
                   },
                   1,
                   {"DIR/tune.sid: cannot write a temporary file in \"DIR/tmp\": File too large"},
                   {},
                   nullptr,
                   false,
                   64});
  // The seven lines a failed dump leaves on its standard output are no table.
  cases.push_back({"TableWithoutFrames",
                   [](Bench& b) {
                     WriteFile(b.dir / "failed.txt", testing::TableText({}));
                     return std::vector<std::string>{b.Path("failed.txt"), b.Path("o.a2t")};
                   },
                   1,
                   {"DIR/failed.txt: the table holds no frames"},
                   {}});
  // siddump -n2 -p2: a separator after every two frames, every second one of '='.
  cases.push_back(
      {"SeparatorLinesAreNoFrames",
       [](Bench& b) {
         const std::string dash = "+-------+" + std::string(100, '-');
         const std::string equals = "+=======+" + std::string(100, '=');
         WriteFile(b.dir / "separated.txt",
                   testing::TableText({kLines[0], kLines[1], dash, kLines[2], kLines[3], equals}));
         return std::vector<std::string>{
             "--speed", "1", "--skip", "0", b.Path("separated.txt"), b.Path("o.sng")};
       },
       0,
       {"Conversion done: DIR/o.sng"},
       {"o.sng"},
       [](Bench& b) { EXPECT_EQ(ReadFile(b.dir / "o.sng"), Module(kLines, false, 1, 0)); }});
  // An earlier --split of a longer table left parts 2 to 4; this one writes part 1 only.
  cases.push_back(
      {"PartsOfAnEarlierSplit",
       [](Bench& b) {
         for (const char* old : {"long-1.a2t", "long-2.a2t", "long-3.a2t", "long-4.a2t",
                                 "long-04.a2t", "long-x.a2t", "other-5.a2t"}) {
           WriteFile(b.dir / old, "an older part");
         }
         return std::vector<std::string>{"--split",           "--speed",         "3", "--skip", "0",
                                         b.Path("table.txt"), b.Path("long.a2t")};
       },
       0,
       {"DIR/table.txt: warning: 3 parts of an earlier split stay beside the 1 written: "
        "DIR/long-2.a2t, DIR/long-3.a2t, DIR/long-4.a2t",
        "Conversion done: DIR/long-1.a2t"},
       {"long-1.a2t"}});
  // A header of 65,535 songs: the 256 that the format counts, and a word on the rest.
  cases.push_back(
      {"SongsPastTheFormat",
       [](Bench& b) {
         b.FakeDump(kLines);
         fs::create_directories(b.dir / "out");
         return std::vector<std::string>{
             "--all-songs", "--format", "sng", "--speed",     "3",
             "--skip",      "0",        "-o",  b.Path("out"), b.Tune("many.sid", 2, 65535)};
       },
       0,
       {},
       {"calls.txt", "out/"},
       [](Bench& b) {
         const std::string name = b.Path("many.sid");
         EXPECT_EQ(b.err.rfind("tovarel-convert: " + name +
                                   ": warning: the header counts 65,535 songs, more "
                                   "than the format's 256: songs 257 to 65,535 are "
                                   "not converted\n",
                               0),
                   0u)
             << b.err;
         EXPECT_TRUE(b.err.ends_with("tovarel-convert: 256 written, 0 failed\n")) << b.err;
         EXPECT_EQ(std::distance(fs::directory_iterator(b.dir / "out"), fs::directory_iterator()),
                   256);
       }});
  // Three chips into an SNG song at speed 1: chip 3's third voice has no channel; the report
  // gives its note events as the warning counts them, none lost between row starts.
  cases.push_back(
      {"ReportOfAVoiceWithoutAChannel",
       [](Bench& b) {
         b.FakeDump(kVoice3Lines);
         return std::vector<std::string>{
             "--report",     "--speed", "1", "--skip", "0", b.Tune("three.sid", 4, 1, 0x42, 0x44),
             b.Path("o.sng")};
       },
       0,
       {"DIR/three.sid: song 1 of 1",
        "DIR/three.sid: warning: chip 3 voice 3 has no channel in an SNG song: 2 notes not "
        "written",
        "Conversion done: DIR/o.sng"},
       {"calls.txt", "o.sng"},
       [](Bench& b) {
         // The ninth voice's two notes are the two the warning names, and nothing else.
         EXPECT_NE(b.out.find("\n9              2          0          0          0          0"
                              "          0\n"),
                   std::string::npos)
             << b.out;
         EXPECT_NE(b.out.find("also lost: 0 on noise mixed into another waveform, 2 of a voice "
                              "without a channel\n"),
                   std::string::npos)
             << b.out;
       }});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cli, FailureCases, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tovarel
