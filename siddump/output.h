// SPDX-License-Identifier: MIT
// Where the dump's text goes: standard output and standard error through C's stdio (the
// program), or C++ streams (stream_output.h: the tests and the benchmarks). The program links
// no C++ streams at all: their start-up (the locale and its facets, set up before main) costs
// about as much as a whole short dump.
//
//   siddump::FileOutput out(stdout);
//   if (!out.Write("text\n") || !out.Flush()) /* errno says why */;
#ifndef SIDDUMP_OUTPUT_H_
#define SIDDUMP_OUTPUT_H_

#include <cstdio>
#include <string_view>

namespace siddump {

class Output {
 public:
  virtual ~Output() = default;
  // Writes all of `text`; false when that failed, with errno set where the system said why.
  virtual bool Write(std::string_view text) = 0;
  // Passes on what the output itself still holds; false as for Write.
  virtual bool Flush() = 0;
};

// A C stdio stream, which the caller keeps open.
class FileOutput final : public Output {
 public:
  explicit FileOutput(std::FILE* file) : file_(file) {}
  bool Write(std::string_view text) override {
    return std::fwrite(text.data(), 1, text.size(), file_) == text.size();
  }
  bool Flush() override { return std::fflush(file_) == 0 && !std::ferror(file_); }

 private:
  std::FILE* file_;
};

}  // namespace siddump

#endif  // SIDDUMP_OUTPUT_H_
