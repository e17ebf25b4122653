// SPDX-License-Identifier: MIT
// How Tovarel writes a file that the user named, from the window and from tovarel-convert
// alike: the new file is made beside the old one under a short name of its own and renamed
// over it only when it is complete, so a failure leaves the old file as it was. A symbolic
// link's target is the file replaced, and the link stays. The new file keeps the replaced
// file's permissions, or gets 0666 less the umask where there was none, as a file created by
// any program does. A pipe or a device is written into, never replaced.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tovarel {

// True when `path` (links followed) names something other than a regular file or a folder: a
// device, a pipe, /dev/stdout on a terminal.
bool IsSpecialFile(const std::string& path);
// The folder a file of `path` is created in ("." for a bare name).
std::string FolderOf(const std::string& path);
// The file that a path names: a symbolic link's target (a link that leads nowhere is replaced
// itself).
std::string ReplacedPath(const std::string& path);

// Checks that `path` can be written, before anything is dumped or converted: a folder (a link
// to one included) is refused, and so are an existing file that this user may not write and a
// folder that is missing, is none or may not be written (`folderOnly`: only the folder, for
// files written beside `path`). Throws IoError with the system's reason: "Cannot create file
// "x.a2t": Permission denied".
void CheckOutput(const std::string& path, bool folderOnly = false);

// Whether opening a pipe waits for its reader. A window must not hang on a pipe that nobody
// reads ("No such device or address" instead); a command writes into it as `cat` does.
enum class PipeOpen { kWait, kNoWait };

// Writes `bytes` into the pipe or device at `path`. Throws IoError.
void WriteSpecialFile(const std::string& path, std::string_view bytes,
                      PipeOpen open = PipeOpen::kWait);

// A scratch file beside the file it is to replace; removed by the destructor unless committed.
// Errors name `path` as the user gave it.
class ScratchFile {
 public:
  // Creates the scratch file (mode 0600, exclusive); throws IoError.
  explicit ScratchFile(const std::string& path);
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  const std::string& path() const { return scratch_; }
  // Appends `bytes`; throws IoError naming the user's path.
  void Write(std::string_view bytes);
  // Closes the scratch file, gives it the permissions and renames it over the target.
  void Commit();

  // Called with a scratch file's path when it is made and when it is gone (renamed or
  // removed), so that a program's signal handler can remove what is left.
  using Hook = void (*)(const std::string& scratch, bool exists);
  static void SetHook(Hook hook);

 private:
  std::string path_;    // as the user gave it, for errors
  std::string target_;  // the file replaced
  std::string scratch_;
  int fd_ = -1;
  bool committed_ = false;
};

// Replaces the file at `path` with `bytes`, or writes them into a pipe or device there; checks
// `path` first as CheckOutput does. Throws IoError.
void ReplaceFile(const std::string& path, std::string_view bytes, PipeOpen open = PipeOpen::kWait);
inline void ReplaceFile(const std::string& path, std::span<const std::uint8_t> bytes,
                        PipeOpen open = PipeOpen::kWait) {
  ReplaceFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
              open);
}

}  // namespace tovarel
