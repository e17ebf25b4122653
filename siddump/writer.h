// SPDX-License-Identifier: MIT
// Output in large pieces: lines are built in place in a fixed buffer that goes to the output
// when it is nearly full, so a dump of any length allocates nothing after construction.
#ifndef SIDDUMP_WRITER_H_
#define SIDDUMP_WRITER_H_

#include <cerrno>
#include <cstddef>
#include <memory>
#include <string_view>

#include "siddump/output.h"

namespace siddump {

class Writer {
 public:
  static constexpr std::size_t kCapacity = 1 << 16;
  static constexpr std::size_t kMaxLine = 256;  // more than the longest line

  // The buffer is left uninitialised: a page of it costs the system a fault when first
  // touched, and a short dump touches only the first few.
  explicit Writer(Output& out)
      : out_(out), buffer_(std::make_unique_for_overwrite<char[]>(kCapacity)) {}
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Room for one line of at most kMaxLine characters; Commit(n) keeps n of them.
  char* Line() {
    if (used_ + kMaxLine > kCapacity) Flush();
    return buffer_.get() + used_;
  }
  void Commit(std::size_t n) { used_ += n; }

  void Append(std::string_view text) {
    for (std::size_t at = 0; at < text.size(); at += kMaxLine) {
      const std::string_view piece = text.substr(at, kMaxLine);
      piece.copy(Line(), piece.size());
      Commit(piece.size());
    }
  }

  void Flush() {
    if (used_ != 0) {
      errno = 0;
      if (!out_.Write(std::string_view(buffer_.get(), used_)) && !failed_) {
        failed_ = true;
        error_ = errno;
      }
    }
    used_ = 0;
  }
  // Whether a write failed, and the system's error number of the first that did (ENOSPC for
  // a full disk); 0 when the output did not say why.
  bool failed() const { return failed_; }
  int error() const { return error_; }

 private:
  Output& out_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  bool failed_ = false;
  int error_ = 0;
};

}  // namespace siddump

#endif  // SIDDUMP_WRITER_H_
