#include "cli/convert_cli.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "convert/a2t_writer.h"
#include "convert/sng_writer.h"
#include "table_fixture.h"

namespace tovarel {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ConvertCli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tovarel_cli_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    lines_ = {testing::Voice0Line("C-4", "41"), testing::Voice0Line("D-4", "41"),
              testing::Voice0Line("E-4", "40"), testing::Voice0Line("F#5", "21")};
    table_ = (dir_ / "table.txt").string();
    std::ofstream(table_, std::ios::binary) << testing::TableText(lines_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  int Run(std::vector<std::string> args) {
    out_.str("");
    err_.str("");
    return cli::RunConvert(args, programDir_.empty() ? dir_.string() : programDir_, out_, err_);
  }
  std::string Expected(bool a2t, int speed, int skip) {
    DumpStore store;
    testing::LoadLines(lines_, store);
    MemoryStream m;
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

  fs::path dir_;
  std::string programDir_;
  std::vector<std::string> lines_;
  std::string table_;
  std::ostringstream out_, err_;
};

TEST_F(ConvertCli, WritesTheCoresBytes) {
  const std::string a2t = (dir_ / "out.A2T").string();
  const std::string sng = (dir_ / "out.bin").string();
  ASSERT_EQ(Run({table_, a2t}), 0) << err_.str();
  EXPECT_EQ(ReadFile(a2t), Expected(true, 6, 0));
  EXPECT_EQ(out_.str(), "Conversion done: " + a2t + "\n");
  ASSERT_EQ(Run({"--format", "sng", "--speed=2", "--skip", "1", table_, sng}), 0) << err_.str();
  EXPECT_EQ(ReadFile(sng), Expected(false, 2, 1));
  EXPECT_EQ(err_.str(), "");
}

TEST_F(ConvertCli, UsageErrorsAreOneLineAndStatusTwo) {
  const std::string out = (dir_ / "out.sng").string();
  const std::vector<std::vector<std::string>> cases = {
      {},
      {table_},
      {table_, out, "third"},
      {"--speed", "0", table_, out},
      {"--speed", "16", table_, out},
      {"--speed", "6x", table_, out},
      {"--skip", "256", table_, out},
      {"--skip", "-1", table_, out},
      {"--format", "mod", table_, out},
      {"--bogus", table_, out},
      {table_, out, "--speed"},
      {table_, (dir_ / "out.txt").string()},
      {"--song", "2", table_, out},
      {"--length", "901", table_, out},
      {"--format", "sng", table_, table_},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    EXPECT_EQ(Run(args), 2);
    const std::string e = err_.str();
    EXPECT_EQ(e.rfind("tovarel-convert: ", 0), 0u) << e;
    EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 1) << e;
  }
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(ConvertCli, FileFailuresAreStatusOne) {
  const std::string missing = (dir_ / "missing.txt").string();
  EXPECT_EQ(Run({missing, (dir_ / "o.a2t").string()}), 1);
  EXPECT_EQ(err_.str(),
            "tovarel-convert: Cannot open file \"" + missing + "\": No such file or directory\n");
  EXPECT_EQ(Run({table_, dir_.string() + "/nofolder/o.sng"}), 1);
  EXPECT_EQ(err_.str(), "tovarel-convert: Cannot create file \"" + dir_.string() +
                            "/nofolder/o.sng\": No such file or directory\n");

  const std::string empty = (dir_ / "empty.txt").string();
  std::ofstream(empty) << "only\na\npreamble\n";
  EXPECT_EQ(Run({empty, (dir_ / "o.sng").string()}), 1);
  EXPECT_EQ(err_.str(),
            "tovarel-convert: " + empty + ": the table has no lines after its preamble\n");
  EXPECT_FALSE(fs::exists(dir_ / "o.sng"));
}

// A SID tune goes through the dump program beside tovarel-convert; a stand-in records its
// arguments, prints a table or fails with a message.
TEST_F(ConvertCli, SidTuneIsDumpedThenConverted) {
  const fs::path bin = dir_ / "bin";
  fs::create_directories(bin);
  programDir_ = bin.string();
  const fs::path fakeTable = dir_ / "fake_table.txt";
  std::ofstream(fakeTable, std::ios::binary) << testing::TableText(lines_);
  const fs::path argsFile = dir_ / "args.txt";
  {
    std::ofstream script(bin / "siddump");
    script << "#!/bin/sh\n"
           << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << argsFile.string() << "'\n"
           << "case \"$3\" in *bad*) echo 'Error: not a SID file' >&2; exit 1;; esac\n"
           << "cat '" << fakeTable.string() << "'\n";
  }
  fs::permissions(bin / "siddump", fs::perms::owner_all);
  const fs::path tune = dir_ / "my tune $1;.sid";
  std::ofstream(tune, std::ios::binary) << "PSID rest of a tune";

  const std::string out = (dir_ / "song.sng").string();
  ASSERT_EQ(Run({"--song", "3", "--length", "900", tune.string(), out}), 0) << err_.str();
  EXPECT_EQ(ReadFile(argsFile), "-a2\n-t900\n" + tune.string() + "\n");
  EXPECT_EQ(ReadFile(out), Expected(false, 6, 0));

  ASSERT_EQ(Run({tune.string(), out}), 0);
  EXPECT_EQ(ReadFile(argsFile), "-a0\n-t60\n" + tune.string() + "\n") << "defaults song 1, 60 s";

  const fs::path bad = dir_ / "bad.sid";
  std::ofstream(bad, std::ios::binary) << "RSID";
  EXPECT_EQ(Run({bad.string(), out}), 1);
  EXPECT_EQ(err_.str(), "tovarel-convert: " + bad.string() + ": Error: not a SID file\n");
}

}  // namespace
}  // namespace tovarel
