// SPDX-License-Identifier: MIT
// Output in large pieces: lines are built in place in a fixed buffer that goes to the stream
// when it is nearly full, so a dump of any length allocates nothing after construction.
#ifndef SIDDUMP_WRITER_H_
#define SIDDUMP_WRITER_H_

#include <cerrno>
#include <cstddef>
#include <ostream>
#include <string_view>
#include <vector>

namespace siddump {

class Writer {
 public:
  static constexpr std::size_t kCapacity = 1 << 16;
  static constexpr std::size_t kMaxLine = 256;  // more than the longest line

  explicit Writer(std::ostream& out) : out_(out), buffer_(kCapacity) {}
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Room for one line of at most kMaxLine characters; Commit(n) keeps n of them.
  char* Line() {
    if (used_ + kMaxLine > buffer_.size()) Flush();
    return buffer_.data() + used_;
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
      out_.write(buffer_.data(), static_cast<std::streamsize>(used_));
      if (!out_ && error_ == 0) error_ = errno;
    }
    used_ = 0;
  }
  // The system's error number of the first write that failed (ENOSPC for a full disk); 0 when
  // none failed or the stream did not say why.
  int error() const { return error_; }

 private:
  std::ostream& out_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  int error_ = 0;
};

}  // namespace siddump

#endif  // SIDDUMP_WRITER_H_
