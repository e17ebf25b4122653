// SPDX-License-Identifier: MIT
// What the file-fault tables of both front ends share: a picture of a folder, to show that a
// case changed no file it should not, and a limit on the size of the files written, as a
// full disk sets one.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace tovarel::testing {

// What a file is: its type, permissions and, for a regular file or a link, its contents.
struct FileEntry {
  std::filesystem::file_type type;
  std::filesystem::perms perms;
  std::string contents;
  bool operator==(const FileEntry&) const = default;
};

// Every file under `dir`, by its path relative to `dir`.
inline std::map<std::string, FileEntry> Snapshot(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::map<std::string, FileEntry> files;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::file_status s = it->symlink_status();
    FileEntry e{s.type(), s.permissions(), ""};
    if (s.type() == fs::file_type::regular) {
      std::ifstream in(it->path(), std::ios::binary);
      e.contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (s.type() == fs::file_type::symlink) e.contents = fs::read_symlink(it->path()).string();
    files[fs::relative(it->path(), dir).string()] = e;
  }
  return files;
}

// A limit on the size of the files this process and its children write, as a full disk would
// set one: a write past it fails with EFBIG instead of ending the process. 0: no limit.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    if (bytes == 0) return;
    handler_ = std::signal(SIGXFSZ, SIG_IGN);
    active_ = ::getrlimit(RLIMIT_FSIZE, &previous_) == 0;
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    active_ = active_ && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    if (!active_) return;
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  bool active_ = false;
  rlimit previous_{};
  void (*handler_)(int) = nullptr;
};

}  // namespace tovarel::testing
