// SPDX-License-Identifier: MIT
// The one input/output error of Tovarel, shared by the core, the window and tovarel-convert.
// Every file operation checks its result and throws this on failure; each window handler and
// the command-line program catch it and show what() ("Cannot write file "x.a2t": No space
// left on device").
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace tovarel {

namespace texts {
// Input/output errors: "<operation> "<path>": <the system's reason>".
inline constexpr std::string_view kIoCreate = "Cannot create file";
inline constexpr std::string_view kIoOpen = "Cannot open file";
inline constexpr std::string_view kIoRead = "Cannot read file";
inline constexpr std::string_view kIoWrite = "Cannot write file";
inline constexpr std::string_view kIoSeek = "Cannot position in file";
inline constexpr std::string_view kIoClose = "Cannot close file";

// Reasons for a short count that the system reports without an error code.
inline constexpr std::string_view kIoShortWrite = "fewer bytes written than asked";
inline constexpr std::string_view kIoShortRead = "fewer bytes read than asked";
}  // namespace texts

class IoError : public std::runtime_error {
 public:
  // operation: one of the texts::kIo* operation texts (kept as given, so it must outlive the
  // error, as those constants do); reason: the system's text for the
  // failure (strerror), or a texts::kIoShort* reason.
  IoError(std::string_view operation, std::string path, std::string reason);

  // Builds the error from errno as it stands now; `fallback` is used when errno is 0
  // (a short count that the C library did not explain).
  static IoError FromErrno(std::string_view operation, const std::string& path,
                           std::string_view fallback);

  // The operation that failed: one of the texts::kIo* operation texts.
  std::string_view operation() const { return operation_; }
  const std::string& path() const { return path_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string_view operation_;
  std::string path_;
  std::string reason_;
};

}  // namespace tovarel
