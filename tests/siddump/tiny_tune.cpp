// SPDX-License-Identifier: MIT
#include "tiny_tune.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <span>
#include <sstream>

#include "siddump/options.h"
#include "siddump/run.h"
#include "siddump/tune.h"

namespace siddump::test {

void SetBe16(Bytes& file, std::size_t at, std::uint16_t value) {
  file.at(at) = static_cast<std::uint8_t>(value >> 8);
  file.at(at + 1) = static_cast<std::uint8_t>(value & 0xFF);
}

Bytes MakePsid(std::uint16_t load, std::uint16_t init, std::uint16_t play, const Bytes& code) {
  Bytes file(psid::kHeaderSizeV2, 0);
  const std::string_view magic = "PSID";
  std::copy(magic.begin(), magic.end(), file.begin());
  SetBe16(file, psid::kVersion, 2);
  SetBe16(file, psid::kDataOffset, psid::kHeaderSizeV2);
  SetBe16(file, psid::kLoad, load);
  SetBe16(file, psid::kInit, init);
  SetBe16(file, psid::kPlay, play);
  SetBe16(file, psid::kSongs, 1);
  SetBe16(file, psid::kStartSong, 1);
  file.insert(file.end(), code.begin(), code.end());
  return file;
}

TempFile::TempFile(const Bytes& contents, std::string_view name) {
  static std::atomic<int> counter{0};
  folder_ = std::filesystem::temp_directory_path() /
            ("siddump_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
  std::filesystem::create_directories(folder_);
  path_ = (folder_ / name).string();
  std::ofstream f(path_, std::ios::binary);
  f.write(reinterpret_cast<const char*>(contents.data()),
          static_cast<std::streamsize>(contents.size()));
  f.close();
  if (!f) ADD_FAILURE() << "cannot write " << path_;
}

TempFile::~TempFile() {
  std::error_code ec;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(folder_, ec);
}

DumpResult Dump(std::initializer_list<std::string_view> args) {
  return Dump(std::span<const std::string_view>(args.begin(), args.size()));
}

DumpResult Dump(std::span<const std::string_view> args) {
  DumpResult r;
  const auto options = ParseOptions(args);
  if (!options) {
    ADD_FAILURE() << "arguments give the usage text";
    return r;
  }
  std::ostringstream out;
  std::ostringstream err;
  r.status = Run(*options, out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace siddump::test
