// SPDX-License-Identifier: MIT
#include "cli/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "cli/cleanup.h"
#include "cli/texts.h"
#include "common/file_replace.h"
#include "common/io_error.h"

namespace tovarel::cli {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kChunk = 64 * 1024;

bool IsTuneMagic(std::string_view bytes) {
  return bytes.substr(0, 4) == "PSID" || bytes.substr(0, 4) == "RSID";
}

}  // namespace

LoadedInput LoadInput(const ReadFn& read, DumpStore& store, const std::string& name) {
  LoadedInput input;
  std::vector<char> buffer(kChunk);
  // The first bytes decide; a pipe may hand them over in pieces.
  std::string head;
  while (head.size() < 4) {
    const std::size_t got = read(buffer.data(), buffer.size());
    if (got == 0) break;
    head.append(buffer.data(), got);
  }
  if (IsTuneMagic(head)) {
    input.tune = true;
    input.tuneBytes = std::move(head);
    for (;;) {
      if (input.tuneBytes.size() > kMaxTuneBytes) {
        throw CliError(name + ": " + std::string(texts::kCliTuneTooLong));
      }
      const std::size_t got = read(buffer.data(), buffer.size());
      if (got == 0) break;
      input.tuneBytes.append(buffer.data(), got);
    }
    return input;
  }
  DumpTableParser parser(store);
  std::size_t total = head.size();
  parser.Feed(head);
  while (!parser.Done()) {
    if (total > kMaxTableBytes) throw CliError(name + ": " + std::string(texts::kCliTableTooLong));
    const std::size_t got = read(buffer.data(), buffer.size());
    if (got == 0) break;
    total += got;
    parser.Feed({buffer.data(), got});
  }
  parser.Finish();
  return input;
}

LoadedInput LoadInputFile(const std::string& path, DumpStore& store) {
  const bool standardInput = path == "-";
  const std::string name = standardInput ? std::string(texts::kCliStandardInput) : path;
  int fd = 0;
  if (!standardInput) {
    errno = 0;
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw IoError::FromErrno(texts::kIoOpen, name, texts::kIoShortRead);
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      throw IoError(texts::kIoOpen, name, std::strerror(EISDIR));
    }
  }
  const ReadFn read = [fd, &name](char* buffer, std::size_t size) -> std::size_t {
    for (;;) {
      errno = 0;
      const ssize_t got = ::read(fd, buffer, size);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) throw IoError::FromErrno(texts::kIoRead, name, texts::kIoShortRead);
    }
  };
  try {
    LoadedInput input = LoadInput(read, store, name);
    if (!standardInput && ::close(fd) != 0) throw IoError::FromErrno(texts::kIoClose, name, "");
    return input;
  } catch (...) {
    if (!standardInput) ::close(fd);
    throw;
  }
}

std::string TemporaryFolder() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

TempFile::TempFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {
  RegisterCleanupPath(path_);
}

std::unique_ptr<TempFile> TempFile::TryCreate(const std::string& folder,
                                              const std::string& prefix) {
  const std::string pattern = (fs::path(folder) / (prefix + "XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkostemp: O_CREAT | O_EXCL (so no link is followed), mode 0600.
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::unique_ptr<TempFile>(new TempFile(name.data(), fd));
}

std::unique_ptr<TempFile> TempFile::Create(const std::string& folder, const std::string& prefix) {
  errno = 0;
  auto file = TryCreate(folder, prefix);
  if (!file) {
    throw CliError(std::string(texts::kCliNoTemporaryFile) + " \"" + folder +
                   "\": " + std::strerror(errno));
  }
  return file;
}

TempFile::~TempFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!keep_) ::unlink(path_.c_str());
  UnregisterCleanupPath(path_);
}

int TempFile::ReleaseFd() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void TempFile::Keep() {
  keep_ = true;
  UnregisterCleanupPath(path_);
}

UnnamedFile::UnnamedFile(int fd, std::string folder)
    : fd_(fd), path_("/dev/fd/" + std::to_string(fd)), folder_(std::move(folder)) {}

std::unique_ptr<UnnamedFile> UnnamedFile::Create(const std::string& folder) {
  errno = 0;
  // O_TMPFILE makes the file without a name in the first place; where the file system cannot,
  // a named file is made and unlinked at once. Not closed on exec: the dump program gets it.
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    const std::string pattern = (fs::path(folder) / "tovarel-tune-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd = ::mkostemp(name.data(), 0);
    if (fd >= 0) ::unlink(name.data());
  }
  if (fd < 0) {
    throw CliError(std::string(texts::kCliNoTemporaryFile) + " \"" + folder +
                   "\": " + std::strerror(errno));
  }
  return std::unique_ptr<UnnamedFile>(new UnnamedFile(fd, folder));
}

UnnamedFile::~UnnamedFile() { ::close(fd_); }

void UnnamedFile::Write(std::string_view bytes) {
  for (off_t at = 0; !bytes.empty();) {
    errno = 0;
    const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      throw CliError(std::string(texts::kCliCannotWriteTemporary) + " \"" + folder_ +
                     "\": " + (n < 0 ? std::strerror(errno) : std::string(texts::kIoShortWrite)));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
    at += n;
  }
}

void WriteWhole(TempFile& file, std::string_view bytes) {
  while (!bytes.empty()) {
    errno = 0;
    const ssize_t n = ::write(file.fd(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw IoError::FromErrno(texts::kIoWrite, file.path(), texts::kIoShortWrite);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  errno = 0;
  if (::close(file.ReleaseFd()) != 0) throw IoError::FromErrno(texts::kIoClose, file.path(), "");
}

std::vector<std::string> PartsAbove(const std::string& output, std::uint32_t written) {
  const fs::path p(output);
  const std::string stem = p.stem().string() + "-";
  const std::string extension = p.extension().string();
  std::vector<std::pair<unsigned long long, std::string>> found;
  std::error_code ec;
  for (fs::directory_iterator it(FolderOf(output), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= stem.size() + extension.size() || !name.starts_with(stem) ||
        !name.ends_with(extension)) {
      continue;
    }
    const std::string number =
        name.substr(stem.size(), name.size() - stem.size() - extension.size());
    if (number.size() > 18 || number[0] == '0' ||
        number.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    const unsigned long long n = std::stoull(number);
    if (n > written) found.emplace_back(n, (p.parent_path() / name).string());
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> names;
  for (auto& [n, name] : found) names.push_back(std::move(name));
  return names;
}

}  // namespace tovarel::cli
