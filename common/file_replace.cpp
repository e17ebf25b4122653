// SPDX-License-Identifier: MIT
#include "common/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "common/io_error.h"

namespace tovarel {

namespace fs = std::filesystem;

namespace {

// The scratch file's name: short and of its own, never the output's name with more added, so
// that an output name as long as the folder allows still has room for it.
constexpr const char* kScratchPattern = ".tovarel-XXXXXX";

std::atomic<ScratchFile::Hook> scratchHook{nullptr};

void Tell(const std::string& scratch, bool exists) {
  if (const ScratchFile::Hook hook = scratchHook.load()) hook(scratch, exists);
}

// The umask, read without changing it (umask() would, for a moment, for every thread).
mode_t CurrentUmask() {
  if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[128];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status) != nullptr) {
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    }
    std::fclose(status);
    if (found) return static_cast<mode_t>(mask);
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

bool IsSpecialFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

std::string FolderOf(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? "." : parent.string();
}

std::string ReplacedPath(const std::string& path) {
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
  const fs::path target = fs::canonical(path, ec);
  return ec ? path : target.string();
}

void CheckOutput(const std::string& path, bool folderOnly) {
  const std::string target = ReplacedPath(path);
  // The checks ask for this process's own (effective) rights, as creating the file will.
  const auto mayWrite = [&](const std::string& file, int mode) {
    errno = 0;
    if (::faccessat(AT_FDCWD, file.c_str(), mode, AT_EACCESS) != 0) {
      throw IoError::FromErrno(texts::kIoCreate, path, "");
    }
  };
  struct stat st {};
  if (!folderOnly && ::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) throw IoError(texts::kIoCreate, path, std::strerror(EISDIR));
    // Read-only files are refused, not replaced (the folder alone would allow it).
    mayWrite(target, W_OK);
    if (!S_ISREG(st.st_mode)) return;  // written directly, never replaced
  }
  const std::string folder = FolderOf(target);
  errno = 0;
  if (::stat(folder.c_str(), &st) != 0) throw IoError::FromErrno(texts::kIoCreate, path, "");
  if (!S_ISDIR(st.st_mode)) throw IoError(texts::kIoCreate, path, std::strerror(ENOTDIR));
  mayWrite(folder, W_OK | X_OK);
}

void WriteSpecialFile(const std::string& path, std::string_view bytes, PipeOpen open) {
  errno = 0;
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CLOEXEC | (open == PipeOpen::kNoWait ? O_NONBLOCK : 0));
  if (fd < 0) throw IoError::FromErrno(texts::kIoOpen, path, "");
  if (open == PipeOpen::kNoWait) {
    // Opened without waiting; the writes then may wait, as a pipe's reader takes them.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      IoError error = IoError::FromErrno(texts::kIoOpen, path, "");
      ::close(fd);
      throw error;
    }
  }
  while (!bytes.empty()) {
    errno = 0;
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      IoError error = IoError::FromErrno(texts::kIoWrite, path, texts::kIoShortWrite);
      ::close(fd);
      throw error;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  errno = 0;
  if (::close(fd) != 0) throw IoError::FromErrno(texts::kIoClose, path, "");
}

void ScratchFile::SetHook(Hook hook) { scratchHook.store(hook); }

ScratchFile::ScratchFile(const std::string& path) : path_(path), target_(ReplacedPath(path)) {
  const std::string pattern = (fs::path(FolderOf(target_)) / kScratchPattern).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkostemp: O_CREAT | O_EXCL (so no link is followed), mode 0600.
  errno = 0;
  fd_ = ::mkostemp(name.data(), O_CLOEXEC);
  // A missing or unwritable folder is the output's own failure.
  if (fd_ < 0) throw IoError::FromErrno(texts::kIoCreate, path_, texts::kIoShortWrite);
  scratch_ = name.data();
  Tell(scratch_, true);
}

ScratchFile::~ScratchFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_) {
    ::unlink(scratch_.c_str());
    Tell(scratch_, false);
  }
}

void ScratchFile::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    errno = 0;
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw IoError::FromErrno(texts::kIoWrite, path_, texts::kIoShortWrite);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void ScratchFile::Commit() {
  if (fd_ >= 0) {
    const int fd = fd_;
    fd_ = -1;
    errno = 0;
    if (::close(fd) != 0) throw IoError::FromErrno(texts::kIoClose, path_, "");
  }
  struct stat old {};
  const mode_t mode =
      ::stat(target_.c_str(), &old) == 0 ? (old.st_mode & 07777) : (0666 & ~CurrentUmask());
  errno = 0;
  if (::chmod(scratch_.c_str(), mode) != 0 || ::rename(scratch_.c_str(), target_.c_str()) != 0) {
    throw IoError::FromErrno(texts::kIoWrite, path_, "");
  }
  committed_ = true;
  Tell(scratch_, false);
}

void ReplaceFile(const std::string& path, std::string_view bytes, PipeOpen open) {
  CheckOutput(path);
  if (IsSpecialFile(ReplacedPath(path))) {
    WriteSpecialFile(path, bytes, open);  // opening follows the link
    return;
  }
  ScratchFile file(path);
  file.Write(bytes);
  file.Commit();
}

}  // namespace tovarel
