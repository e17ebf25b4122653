// SPDX-License-Identifier: MIT
// tovarel-convert -j: songs and files converted side by side say and write exactly what one
// at a time says and writes, in the order of the inputs, and a signal ends every dump.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

#include "cli/convert_cli.h"
#include "table_fixture.h"

namespace tovarel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Every file of a folder, by name, with its bytes.
std::map<std::string, std::string> Files(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    files[e.path().filename().string()] = ReadFile(e.path());
  }
  return files;
}

class Jobs : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tovarel_jobs_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "tmp");
    fs::create_directories(dir_ / "bin");
    env_.programDir = (dir_ / "bin").string();
    env_.tempDir = (dir_ / "tmp").string();
    env_.cores = 2;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A stand-in dump program: `body` after the arguments are known ($1 is -aN).
  void FakeDump(const std::string& body) {
    const std::vector<std::string> lines = {
        testing::Voice0Line("C-4", "41"), testing::Voice0Line("D-4", "41"),
        testing::Voice0Line("E-4", "40"), testing::Voice0Line("F#5", "21")};
    std::ofstream(dir_ / "table.txt", std::ios::binary) << testing::TableText(lines);
    const fs::path script = dir_ / "bin" / "siddump";
    std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(script, fs::perms::owner_all);
  }
  std::string Tune(const std::string& name, int songs) {
    std::string bytes = "PSID";
    bytes.resize(0x7C, '\0');
    bytes[0x0F] = static_cast<char>(songs);
    bytes += "tune data";
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return (dir_ / name).string();
  }
  int Run(const std::vector<std::string>& args) {
    out_.str("");
    err_.str("");
    return cli::RunConvert(args, env_, out_, err_);
  }

  fs::path dir_;
  cli::CliEnvironment env_;
  std::ostringstream out_, err_;
};

// Songs that finish in the opposite order to the inputs' (the first song dumps longest), a
// missing input, two inputs that want one output, and (without --all-songs) tables among
// tunes: -j3 says, reports and writes what -j1 does, byte for byte, in the inputs' order.
TEST_F(Jobs, SideBySideIsOneAtATime) {
  FakeDump(
      "case \"$1\" in -a0) sleep 0.3;; -a1) sleep 0.15;; esac\n"
      "echo \"Warning: dumped $1\" >&2\n"
      "cat '" +
      (dir_ / "table.txt").string() + "'");
  fs::create_directories(dir_ / "other");
  const std::string a = Tune("a.sid", 3), b = Tune("b.sid", 2);
  fs::copy_file(a, dir_ / "other" / "a.sid");
  fs::copy_file(dir_ / "table.txt", dir_ / "other" / "t.txt");
  const std::string missing = (dir_ / "missing.sid").string();
  struct Batch {
    std::vector<std::string> options, inputs;
    std::size_t written;
    std::vector<std::string> inOrder;  // said in this order
  };
  const Batch batches[] = {
      {{"--all-songs"},
       {a, missing, b, (dir_ / "other" / "a.sid").string()},
       5,
       {"a.sid song 1: warning: dumped -a0", "a.sid song 3: warning: dumped -a2", "missing.sid",
        "b.sid song 1: warning: dumped -a0", "b.sid song 2: warning: dumped -a1",
        "a-01.a2t: another INPUT gives the same OUTPUT"}},
      {{},
       {(dir_ / "table.txt").string(), b, (dir_ / "other" / "t.txt").string(), a},
       4,
       {"written: OUT/table.a2t", "b.sid: song 1 of 2", "written: OUT/t.a2t",
        "a.sid: song 1 of 3"}},
  };
  for (const Batch& batch : batches) {
    std::string said[2], reported[2];
    std::map<std::string, std::string> written[2];
    for (const int jobs : {1, 3}) {
      SCOPED_TRACE(jobs);
      const fs::path out = dir_ / ("out" + std::to_string(jobs));
      fs::remove_all(out);
      fs::create_directories(out);
      std::vector<std::string> args = {
          "-j" + std::to_string(jobs), "--report=json", "--speed", "2", "-o", out.string()};
      args.insert(args.end(), batch.options.begin(), batch.options.end());
      args.insert(args.end(), batch.inputs.begin(), batch.inputs.end());
      Run(args);
      const int k = jobs == 1 ? 0 : 1;
      said[k] = err_.str();
      reported[k] = out_.str();
      for (std::string* text : {&said[k], &reported[k]}) {
        for (std::size_t at; (at = text->find(out.string())) != std::string::npos;) {
          text->replace(at, out.string().size(), "OUT");
        }
      }
      written[k] = Files(out);
    }
    EXPECT_EQ(said[1], said[0]);
    EXPECT_EQ(reported[1], reported[0]);
    EXPECT_EQ(written[1], written[0]);
    EXPECT_EQ(written[0].size(), batch.written) << said[0];
    std::size_t at = 0;
    for (const std::string& text : batch.inOrder) {
      const std::size_t found = said[0].find(text, at);
      EXPECT_NE(found, std::string::npos) << text << " after " << at << " in\n" << said[0];
      if (found != std::string::npos) at = found;
    }
  }
}

// SIGINT or SIGTERM in the middle of a -j2 batch ends every dump program that runs and leaves
// no temporary file and no scratch file of an output.
TEST_F(Jobs, SignalEndsEveryDump) {
  const fs::path program = dir_ / "bin" / "tovarel-convert";
  fs::copy_file(TOVAREL_CONVERT_BINARY, program);
  FakeDump("echo $$ >> '" + (dir_ / "pids").string() + "'; exec sleep 30");
  const std::string a = Tune("a.sid", 2), b = Tune("b.sid", 1);
  for (const int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    fs::remove(dir_ / "pids");
    fs::remove_all(dir_ / "out");
    fs::create_directories(dir_ / "out");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
      if (::freopen("/dev/null", "w", stderr) == nullptr) ::_exit(126);
      const std::string out = (dir_ / "out").string();
      ::execl(program.c_str(), program.c_str(), "-j2", "--all-songs", "-o", out.c_str(), a.c_str(),
              b.c_str(), nullptr);
      ::_exit(127);
    }
    std::vector<pid_t> children;
    for (int i = 0; i < 500 && children.size() < 2; ++i) {
      std::this_thread::sleep_for(10ms);
      children.clear();
      std::istringstream pids(ReadFile(dir_ / "pids"));
      for (pid_t child; pids >> child;) children.push_back(child);
    }
    ASSERT_EQ(children.size(), 2u) << "two dumps side by side";
    ::kill(pid, sig);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig);
    for (const pid_t child : children) {
      // Ended means gone, or a zombie that its new parent has not reaped yet.
      bool gone = false;
      for (int i = 0; i < 500 && !gone; ++i) {
        const std::string stat = ReadFile("/proc/" + std::to_string(child) + "/stat");
        const auto paren = stat.rfind(')');
        gone = stat.empty() || (paren != std::string::npos && stat.substr(paren + 2, 1) == "Z");
        if (!gone) std::this_thread::sleep_for(10ms);
      }
      EXPECT_TRUE(gone) << "dump " << child << " was ended";
      if (!gone) ::kill(child, SIGKILL);
    }
    EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));
    EXPECT_TRUE(fs::is_empty(dir_ / "out"));
  }
}

// The real dump program over shared tunes of one, two and three chips and several songs.
TEST_F(Jobs, RealTunesSideBySide) {
  const fs::path sids = fs::path(TOVAREL_SHARED_DIR) / "sids";
  if (!fs::exists(sids)) GTEST_SKIP() << "../shared/sids is not here";
  env_.programDir = fs::path(TOVAREL_CONVERT_BINARY).parent_path().string();
  std::vector<std::string> inputs;
  for (const char* t : {"monty_on_the_run.sid", "hope_3sid.sid", "prophet64_2sid.sid",
                        "times_of_lore.sid", "lightforce.sid"}) {
    inputs.push_back((sids / t).string());
  }
  std::map<std::string, std::string> written[2];
  std::string said[2];
  for (const int jobs : {1, 2}) {
    const fs::path out = dir_ / ("out" + std::to_string(jobs));
    fs::create_directories(out);
    std::vector<std::string> args = {"-j" + std::to_string(jobs),
                                     "--all-songs",
                                     "--playable",
                                     "--length",
                                     "10",
                                     "-o",
                                     out.string()};
    args.insert(args.end(), inputs.begin(), inputs.end());
    EXPECT_EQ(Run(args), 0) << err_.str();
    said[jobs - 1] = err_.str();
    for (std::size_t at; (at = said[jobs - 1].find(out.string())) != std::string::npos;) {
      said[jobs - 1].replace(at, out.string().size(), "OUT");
    }
    written[jobs - 1] = Files(out);
  }
  EXPECT_GT(written[0].size(), 15u);
  EXPECT_EQ(written[1], written[0]);
  EXPECT_EQ(said[1], said[0]);
}

}  // namespace
}  // namespace tovarel
