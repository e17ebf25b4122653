// SPDX-License-Identifier: MIT
#include "convert/byte_stream.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include "common/io_error.h"

namespace tovarel {

FileStream::FileStream(std::string path) : path_(std::move(path)) {
  errno = 0;
  file_ = std::fopen(path_.c_str(), "w+b");
  if (file_ == nullptr) throw IoError::FromErrno(texts::kIoCreate, path_, texts::kIoShortWrite);
  Unbuffer();
}

FileStream::FileStream(std::FILE* file, std::string path) : path_(std::move(path)), file_(file) {
  Unbuffer();
}

void FileStream::Unbuffer() {
  // The C library's own buffer is off: Flush hands each piece to the system in one write,
  // whose result is checked there and not later by a hidden flush.
  if (std::setvbuf(file_, nullptr, _IONBF, 0) != 0) {
    std::fclose(file_);
    file_ = nullptr;
    throw IoError::FromErrno(texts::kIoCreate, path_, "");
  }
  pending_.reserve(kPieceSize);
}

FileStream::~FileStream() {
  if (file_ != nullptr) std::fclose(file_);
}

void FileStream::Flush() {
  if (pending_.empty()) return;
  errno = 0;
  const std::size_t written = std::fwrite(pending_.data(), 1, pending_.size(), file_);
  const bool complete = written == pending_.size();
  pending_.clear();
  if (!complete) throw IoError::FromErrno(texts::kIoWrite, path_, texts::kIoShortWrite);
}

void FileStream::Write(std::span<const std::uint8_t> bytes) {
  if (pending_.size() + bytes.size() > kPieceSize) Flush();
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  if (pending_.size() >= kPieceSize) Flush();
}

void FileStream::Seek(std::uint64_t offset) {
  Flush();
  errno = 0;
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<long>::max()) ||
      std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) {
    throw IoError::FromErrno(texts::kIoSeek, path_, "");
  }
}

void FileStream::Read(std::span<std::uint8_t> bytes) {
  Flush();
  errno = 0;
  if (std::fread(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    throw IoError::FromErrno(texts::kIoRead, path_, texts::kIoShortRead);
  }
}

void FileStream::Close() {
  Flush();
  std::FILE* file = file_;
  file_ = nullptr;
  errno = 0;
  if (std::fclose(file) != 0) throw IoError::FromErrno(texts::kIoClose, path_, "");
}

void MemoryStream::Write(std::span<const std::uint8_t> bytes) {
  if (pos_ + bytes.size() > bytes_.size()) bytes_.resize(pos_ + bytes.size());
  std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(pos_));
  pos_ += bytes.size();
}

void MemoryStream::Seek(std::uint64_t offset) { pos_ = static_cast<std::size_t>(offset); }

void MemoryStream::Read(std::span<std::uint8_t> bytes) {
  if (pos_ + bytes.size() > bytes_.size()) {
    throw IoError(texts::kIoRead, "(memory)", std::string(texts::kIoShortRead));
  }
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_), bytes.size(), bytes.begin());
  pos_ += bytes.size();
}

}  // namespace tovarel
