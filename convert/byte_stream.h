// SPDX-License-Identifier: MIT
// A byte stream that the writers write, position and read back. FileStream checks every
// operation and throws IoError; MemoryStream holds the bytes for tests and benchmarks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace tovarel {

class ByteStream {
 public:
  virtual ~ByteStream() = default;
  virtual void Write(std::span<const std::uint8_t> bytes) = 0;
  virtual void Seek(std::uint64_t offset) = 0;           // from the start
  virtual void Read(std::span<std::uint8_t> bytes) = 0;  // all or IoError
  virtual void Close() = 0;
};

// Creates the file (replacing any file of that name) for reading and writing. Writes are
// gathered into pieces of up to 64 KiB; each piece goes to the system in one checked write
// before any positioning, reading or closing, so a failure still ends the operation that
// caused it, and what was written before it stays in the file.
class FileStream final : public ByteStream {
 public:
  explicit FileStream(std::string path);
  // Takes over a file already open for reading and writing; `path` names it in errors.
  FileStream(std::FILE* file, std::string path);
  ~FileStream() override;  // closes without reporting if Close() was not called
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  void Write(std::span<const std::uint8_t> bytes) override;
  void Seek(std::uint64_t offset) override;
  void Read(std::span<std::uint8_t> bytes) override;
  void Close() override;

 private:
  static constexpr std::size_t kPieceSize = 64 * 1024;
  void Flush();
  void Unbuffer();

  std::string path_;
  std::FILE* file_ = nullptr;
  std::vector<std::uint8_t> pending_;  // written, not yet handed to the system
};

class MemoryStream final : public ByteStream {
 public:
  void Write(std::span<const std::uint8_t> bytes) override;
  void Seek(std::uint64_t offset) override;
  void Read(std::span<std::uint8_t> bytes) override;
  void Close() override {}
  // Empties the stream for the next module; the buffer stays allocated.
  void Clear() {
    bytes_.clear();
    pos_ = 0;
  }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

}  // namespace tovarel
