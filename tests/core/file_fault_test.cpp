// SPDX-License-Identifier: MIT
// File faults: every failing file operation raises the one IoError with the system's text and
// the path; nothing crashes, and what was written before the failure stays.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "convert/a2t_writer.h"
#include "convert/sng_writer.h"
#include "common/io_error.h"
#include "table_fixture.h"

namespace tovarel {
namespace {

namespace fs = std::filesystem;

class FileFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tovarel_faults_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    BuildCrcTable(crc_);
    testing::LoadLines({testing::Voice0Line("C-4", "41")}, store_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, ignored);
    fs::remove_all(dir_, ignored);
  }

  // Runs `action`, which must throw IoError, and returns its text.
  static std::string ErrorText(const std::function<void()>& action) {
    try {
      action();
    } catch (const IoError& e) {
      return e.what();
    }
    ADD_FAILURE() << "no IoError";
    return {};
  }

  fs::path dir_;
  CrcTableType crc_{};
  DumpStore store_;
};

TEST_F(FileFaults, WritersReportTheFailingOperationWithPathAndReason) {
  const std::string missing = (dir_ / "no such folder" / "out.a2t").string();
  const std::string folder = dir_.string();
  struct Case {
    std::string path;
    std::string expected;
  };
  const Case cases[] = {
      {"/dev/full", "Cannot write file \"/dev/full\": No space left on device"},
      {missing, "Cannot create file \"" + missing + "\": No such file or directory"},
      {folder, "Cannot create file \"" + folder + "\": Is a directory"},
  };
  for (const Case& c : cases) {
    if (c.path == "/dev/full" && !fs::exists("/dev/full")) continue;
    EXPECT_EQ(ErrorText([&] { a2t::WriteA2tFile(c.path, store_, {6, 0}, crc_); }), c.expected);
    EXPECT_EQ(ErrorText([&] { sng::WriteSngFile(c.path, store_, {6, 0}); }), c.expected);
  }
  EXPECT_FALSE(fs::exists(dir_ / "no such folder"));
}

// A stream that accepts `budget` bytes and then fails like a full disk.
class FailingStream final : public ByteStream {
 public:
  explicit FailingStream(std::size_t budget) : budget_(budget) {}
  void Write(std::span<const std::uint8_t> bytes) override {
    if (bytes.size() > budget_) throw IoError("Cannot write file", "x", "No space left on device");
    budget_ -= bytes.size();
    inner.Write(bytes);
  }
  void Seek(std::uint64_t offset) override { inner.Seek(offset); }
  void Read(std::span<std::uint8_t> bytes) override { inner.Read(bytes); }
  void Close() override { closed = true; }
  MemoryStream inner;
  bool closed = false;

 private:
  std::size_t budget_;
};

TEST_F(FileFaults, A2tFailureAfterTheHeaderLeavesChecksumZeroAndSpeedSix) {
  FailingStream out(176 + 2304 * 3);
  EXPECT_THROW(a2t::WriteA2tModule(out, store_, {9, 0}, crc_), IoError);
  const auto& b = out.inner.bytes();
  ASSERT_EQ(b.size(), 176u + 2304u * 3);
  EXPECT_TRUE(std::equal(a2t::A2tHeaderTemplate.begin(), a2t::A2tHeaderTemplate.end(), b.begin()));
  EXPECT_FALSE(out.closed);
}

TEST_F(FileFaults, LoadKeepsTheEarlierTableWhenTheFileCannotBeRead) {
  const std::string missing = (dir_ / "missing.txt").string();
  const std::string folder = dir_.string();
  EXPECT_EQ(ErrorText([&] { LoadDumpTable(missing, store_); }),
            "Cannot open file \"" + missing + "\": No such file or directory");
  EXPECT_EQ(ErrorText([&] { LoadDumpTable(folder, store_); }),
            "Cannot read file \"" + folder + "\": Is a directory");
  ASSERT_EQ(store_.DumpLineCount, 3);
  EXPECT_EQ(store_.CharAt(2, 17), 'C');
}

TEST_F(FileFaults, LoadWithoutReadPermission) {
  if (::geteuid() == 0) GTEST_SKIP() << "running as root: file permissions are not enforced";
  const fs::path table = dir_ / "locked.txt";
  { std::ofstream(table) << testing::TableText({"line"}); }
  fs::permissions(table, fs::perms::none);
  EXPECT_EQ(ErrorText([&] { LoadDumpTable(table.string(), store_); }),
            "Cannot open file \"" + table.string() + "\": Permission denied");
  EXPECT_EQ(store_.DumpLineCount, 3);
}

TEST_F(FileFaults, ReadOnlyOutputFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "running as root: file permissions are not enforced";
  const fs::path out = dir_ / "locked.sng";
  { std::ofstream(out) << "old"; }
  fs::permissions(out, fs::perms::owner_read);
  EXPECT_EQ(ErrorText([&] {
              sng::WriteSngFile(out.string(), store_, {6, 0});
            }),
            "Cannot create file \"" + out.string() + "\": Permission denied");
}

}  // namespace
}  // namespace tovarel
