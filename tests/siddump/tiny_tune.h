// SPDX-License-Identifier: MIT
// Tiny tunes written as bytes in the tests, and running the dump on them.
#ifndef TESTS_SIDDUMP_TINY_TUNE_H_
#define TESTS_SIDDUMP_TINY_TUNE_H_

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace siddump::test {

using Bytes = std::vector<std::uint8_t>;

// A PSID file of version 2 (header $7C bytes, big-endian fields) with `code` at `load`.
Bytes MakePsid(std::uint16_t load, std::uint16_t init, std::uint16_t play, const Bytes& code);

// Overwrites a big-endian 16-bit header field.
void SetBe16(Bytes& file, std::size_t at, std::uint16_t value);

// A file in a fresh folder under the system's temporary folder, removed with the object.
class TempFile {
 public:
  explicit TempFile(const Bytes& contents, std::string_view name = "tune.sid");
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }
  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  std::string path_;
};

struct DumpResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Parses `args` as the command line and runs the dump in-process.
DumpResult Dump(std::span<const std::string_view> args);
DumpResult Dump(std::initializer_list<std::string_view> args);

// The lines of a text, without their LF.
std::vector<std::string> Lines(const std::string& text);

}  // namespace siddump::test

#endif  // TESTS_SIDDUMP_TINY_TUNE_H_
