// SPDX-License-Identifier: MIT
// The files of one conversion: the input read once (a table or a tune, told apart by its
// first bytes, from a file, a pipe or standard input alike), temporary files created safely,
// and an output that replaces the old file only when it is complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "convert/byte_stream.h"
#include "table/line_store.h"

namespace tovarel::cli {

// A failure of the command, shown as one line.
struct CliError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A table longer than this without filling the store's 45,001 lines is no dump table: a
// 900-second table is about 5 MB, and lines of any width count here, so endless input (a
// file without line breaks, /dev/zero) ends with an error after a fraction of a second.
inline constexpr std::size_t kMaxTableBytes = std::size_t{16} << 20;
// Larger than any SID file: a 124-byte header and at most 64 KiB of data.
inline constexpr std::size_t kMaxTuneBytes = std::size_t{1} << 20;

struct LoadedInput {
  bool tune = false;      // the input starts with "PSID" or "RSID"
  std::string tuneBytes;  // the whole tune; empty for a table
};

// Reads up to `size` bytes into `buffer`; 0 at the end. Throws IoError.
using ReadFn = std::function<std::size_t(char* buffer, std::size_t size)>;

// Reads the input once: a table goes into `store` as it is read (reading ends when the store
// is full), a tune is kept whole. `name` is the input's name in errors.
LoadedInput LoadInput(const ReadFn& read, DumpStore& store, const std::string& name);
// The same from a path; "-" is standard input.
LoadedInput LoadInputFile(const std::string& path, DumpStore& store);

// A new file of our own in `folder`: exclusive create (never an existing file or a link),
// mode 0600, closed on exec. Removed by the destructor and when a signal ends the program,
// unless kept.
class TempFile {
 public:
  // Throws CliError naming the folder and the system's reason.
  static std::unique_ptr<TempFile> Create(const std::string& folder, const std::string& prefix);
  // Nothing (errno set) when the file cannot be created.
  static std::unique_ptr<TempFile> TryCreate(const std::string& folder, const std::string& prefix);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::string& path() const { return path_; }
  int fd() const { return fd_; }
  // Hands the descriptor over (to a FILE*); the destructor no longer closes it.
  int ReleaseFd();
  // The file stays (it was renamed into place).
  void Keep();

 private:
  TempFile(std::string path, int fd);
  std::string path_;
  int fd_ = -1;
  bool keep_ = false;
};

// A file without a name, for handing bytes to a child program: created in `folder` and
// removed from it at once, so that nothing stays behind however this program ends (kill -9
// included). The child inherits the descriptor and opens the file as /dev/fd/N.
class UnnamedFile {
 public:
  // Throws CliError naming the folder and the system's reason.
  static std::unique_ptr<UnnamedFile> Create(const std::string& folder);
  ~UnnamedFile();
  UnnamedFile(const UnnamedFile&) = delete;
  UnnamedFile& operator=(const UnnamedFile&) = delete;

  // "/dev/fd/N": the path under which this process and its children open the file.
  const std::string& path() const { return path_; }
  // Writes `bytes` at the start of the file; throws CliError naming the folder and the
  // system's reason (a full temporary folder).
  void Write(std::string_view bytes);

 private:
  UnnamedFile(int fd, std::string folder);
  int fd_;
  std::string path_;
  std::string folder_;  // named in errors: the file itself has no name there
};

// The system's folder for temporary files: TMPDIR when set and not empty, else /tmp.
std::string TemporaryFolder();

// Writes `bytes` to the file and closes it; throws IoError.
void WriteWhole(TempFile& file, std::string_view bytes);

// The files "STEM-N.EXT" beside `output` ("STEM.EXT") whose N, a number without leading
// zeros, is above `written`, by N: parts that an earlier --split left and this one did not
// write. Named as `output` names its folder.
std::vector<std::string> PartsAbove(const std::string& output, std::uint32_t written);

}  // namespace tovarel::cli
