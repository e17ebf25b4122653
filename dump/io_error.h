// The one input/output error of the core. Every file operation checks its result and
// throws this on failure; each window handler and the command-line program catch it and
// show what() ("Cannot write file "x.a2t": No space left on device").
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace tovarel {

class IoError : public std::runtime_error {
 public:
  // operation: one of the texts::kIo* operation texts; reason: the system's text for the
  // failure (strerror), or a texts::kIoShort* reason.
  IoError(std::string_view operation, std::string path, std::string reason);

  // Builds the error from errno as it stands now; `fallback` is used when errno is 0
  // (a short count that the C library did not explain).
  static IoError FromErrno(std::string_view operation, const std::string& path,
                           std::string_view fallback);

  const std::string& path() const { return path_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string path_;
  std::string reason_;
};

}  // namespace tovarel
