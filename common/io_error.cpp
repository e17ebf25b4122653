// SPDX-License-Identifier: MIT
#include "common/io_error.h"

#include <cerrno>
#include <cstring>

namespace tovarel {

IoError::IoError(std::string_view operation, std::string path, std::string reason)
    : std::runtime_error(std::string(operation) + " \"" + path + "\": " + reason),
      operation_(operation),
      path_(std::move(path)),
      reason_(std::move(reason)) {}

IoError IoError::FromErrno(std::string_view operation, const std::string& path,
                           std::string_view fallback) {
  const int err = errno;
  return IoError(operation, path, err != 0 ? std::strerror(err) : std::string(fallback));
}

}  // namespace tovarel
