// SPDX-License-Identifier: MIT
// The built program where a run must fail or warn instead of passing as a success: a tune
// without a play routine, a header that drops a chip, a file name that reads as an option,
// standard output on a full disk. Each case runs in a folder of its own and checks the
// status, standard error, and that nothing but the output files changed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tiny_tune.h"

extern char** environ;

namespace siddump {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::MakePsid;

// init: RTS; play: LDA #$0F; STA $D418; RTS.
Bytes QuietTune(std::uint16_t play = 0x1001) {
  return MakePsid(0x1000, 0x1000, play, {0x60, 0xA9, 0x0F, 0x8D, 0x18, 0xD4, 0x60});
}

// A version 4 header naming a third chip at $D420 and no second chip.
Bytes ThirdChipOnly() {
  Bytes tune = QuietTune();
  test::SetBe16(tune, 0x04, 4);
  tune[0x7A] = 0x00;
  tune[0x7B] = 0x42;
  return tune;
}

struct FailureCase {
  std::string name;
  Bytes tune;
  std::string tuneName;           // the tune's file name in the case's folder
  std::vector<std::string> args;  // run in the case's folder
  std::string stdoutPath;         // empty: a file "out" in the folder
  int status;
  std::string err;
  std::size_t outLines;  // lines on standard output (not read from a device)
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Name -> contents of every file in `folder`.
std::map<std::string, std::string> Contents(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(folder)) {
    files[e.path().filename().string()] = Slurp(e.path());
  }
  return files;
}

class Failures : public testing::TestWithParam<FailureCase> {};

TEST_P(Failures, StatusMessageAndNothingElseChanged) {
  const FailureCase& c = GetParam();
  const test::TempFile tune(c.tune, c.tuneName);
  const fs::path folder = tune.folder();
  const auto before = Contents(folder);
  struct stat deviceBefore {};
  if (!c.stdoutPath.empty() && ::stat(c.stdoutPath.c_str(), &deviceBefore) != 0) {
    GTEST_SKIP() << c.stdoutPath << " is not on this system";
  }

  const std::string out = c.stdoutPath.empty() ? (folder / "out").string() : c.stdoutPath;
  const std::string err = (folder / "err").string();
  posix_spawn_file_actions_t actions;
  ASSERT_EQ(posix_spawn_file_actions_init(&actions), 0);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv{const_cast<char*>(SIDDUMP_BINARY)};
  for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, SIDDUMP_BINARY, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  int raw = 0;
  ASSERT_EQ(::waitpid(pid, &raw, 0), pid);

  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), c.status);
  EXPECT_EQ(Slurp(err), c.err);
  auto after = Contents(folder);
  after.erase("err");
  if (c.stdoutPath.empty()) {
    EXPECT_EQ(test::Lines(after["out"]).size(), c.outLines);
    after.erase("out");
  } else {
    struct stat deviceAfter {};
    ASSERT_EQ(::stat(c.stdoutPath.c_str(), &deviceAfter), 0);
    EXPECT_TRUE(S_ISCHR(deviceAfter.st_mode));
    EXPECT_EQ(deviceAfter.st_rdev, deviceBefore.st_rdev);
  }
  EXPECT_EQ(after, before) << "the tune and its folder stay as they were";
}

INSTANTIATE_TEST_SUITE_P(
    Binary, Failures,
    testing::Values(
        // 5 preamble lines, 2 headings, 50 frames.
        FailureCase{"DashNameAfterEndOfOptions",
                    QuietTune(),
                    "-t5.sid",
                    {"-t1", "--", "-t5.sid"},
                    "",
                    0,
                    "",
                    57},
        FailureCase{"DashNameWithoutEndOfOptionsIsAnOption",
                    QuietTune(),
                    "-t5.sid",
                    {"-t1", "-t5.sid"},
                    "",
                    1,
                    "Error: -t5.sid: not a number (1 to 3600)\n",
                    0},
        FailureCase{"OneFileAfterEndOfOptions",
                    QuietTune(),
                    "a.sid",
                    {"--", "a.sid", "-t1"},
                    "",
                    1,
                    "Error: -t1: a second SID file name (one tune at a time)\n",
                    0},
        // The preamble and the headings stand before init runs.
        FailureCase{"NoPlayRoutine",
                    QuietTune(0),
                    "tune.sid",
                    {"tune.sid", "-t1", "-r0"},
                    "",
                    1,
                    "Warning: SID has play address 0, reading from interrupt vector instead\n"
                    "Error: no play routine: play address 0, and init set no interrupt vector "
                    "($0314 or $FFFE)\n",
                    7},
        FailureCase{"ThirdChipWithoutSecond",
                    ThirdChipOnly(),
                    "tune.sid",
                    {"tune.sid", "-t1"},
                    "",
                    0,
                    "Warning: third SID address byte without a second SID, so no third SID: $42\n",
                    57},
        FailureCase{"FullDisk",
                    QuietTune(),
                    "tune.sid",
                    {"tune.sid", "-t1"},
                    "/dev/full",
                    1,
                    "Error: cannot write the table to standard output: No space left on device\n",
                    0}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

}  // namespace
}  // namespace siddump
