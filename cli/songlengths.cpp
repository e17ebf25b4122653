// SPDX-License-Identifier: MIT
#include "cli/songlengths.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "cli/files.h"
#include "cli/message_text.h"
#include "cli/texts.h"
#include "common/io_error.h"

namespace tovarel::cli {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

// Digits only, at most `maxDigits` of them.
std::optional<long> Number(std::string_view s, std::size_t maxDigits) {
  if (s.empty() || s.size() > maxDigits) return std::nullopt;
  long n = 0;
  for (char c : s) {
    if (!IsDigit(c)) return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

std::optional<int> ParseSongLength(std::string_view text) {
  // Older lists mark lengths with attributes in brackets, "3:12(G)"; they do not change it.
  if (const auto bracket = text.find('('); bracket != std::string_view::npos) {
    if (text.back() != ')') return std::nullopt;
    text = text.substr(0, bracket);
  }
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto minutes = Number(text.substr(0, colon), 4);
  std::string_view rest = text.substr(colon + 1);
  std::string_view fraction;
  if (const auto dot = rest.find('.'); dot != std::string_view::npos) {
    fraction = rest.substr(dot + 1);
    rest = rest.substr(0, dot);
    if (fraction.empty()) return std::nullopt;
  }
  const auto seconds = Number(rest, 2);
  if (!minutes || !seconds || rest.size() != 2 || *seconds > 59) return std::nullopt;
  if (!fraction.empty() && !Number(fraction, 3)) return std::nullopt;
  long total = *minutes * 60 + *seconds;
  if (!fraction.empty() && *Number(fraction, 3) > 0) ++total;  // rounded up
  if (total < 1) total = 1;
  if (total > long{kMaxSongSeconds}) total = long{kMaxSongSeconds};
  return static_cast<int>(total);
}

SongLengthList SongLengthList::Parse(std::string_view text) {
  SongLengthList list;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == ';' || line.front() == '[') continue;
    const auto eq = line.find('=');
    const std::string_view md5 = Trim(line.substr(0, eq == std::string_view::npos ? 0 : eq));
    bool ok = eq != std::string_view::npos && md5.size() == 32;
    for (char c : md5) ok = ok && IsHex(c);
    std::vector<int> songs;
    if (ok) {
      std::string_view lengths = line.substr(eq + 1);
      while (ok) {
        lengths = Trim(lengths);
        if (lengths.empty()) break;
        const auto blank = lengths.find_first_of(" \t");
        const auto seconds = ParseSongLength(lengths.substr(0, blank));
        ok = seconds.has_value();
        if (ok) songs.push_back(*seconds);
        lengths = blank == std::string_view::npos ? std::string_view() : lengths.substr(blank);
      }
      ok = ok && !songs.empty();
    }
    if (!ok) {
      ++list.malformed_;
      continue;
    }
    std::string key(md5);
    for (char& c : key) c = (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
    list.songs_[std::move(key)] = std::move(songs);
  }
  return list;
}

const std::vector<int>* SongLengthList::Find(const std::string& md5) const {
  const auto it = songs_.find(md5);
  return it == songs_.end() ? nullptr : &it->second;
}

SongLengthList LoadSongLengths(const std::string& path) {
  errno = 0;
  // Without blocking: a named pipe is refused below rather than waited on.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw IoError::FromErrno(texts::kIoOpen, path, texts::kIoShortRead);
  std::unique_ptr<int, void (*)(int*)> closer(new int(fd), [](int* f) {
    ::close(*f);
    delete f;
  });
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw IoError::FromErrno(texts::kIoRead, path, texts::kIoShortRead);
  if (!S_ISREG(st.st_mode)) {
    throw CliError(Shown(path) + ": " + std::string(texts::kCliSongLengthsNotAFile));
  }
  if (static_cast<std::uint64_t>(st.st_size) > kMaxSongLengthsBytes) {
    throw CliError(Shown(path) + ": " + std::string(texts::kCliSongLengthsTooLarge));
  }
  std::string text;
  char buffer[1 << 16];
  for (;;) {
    errno = 0;
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw IoError::FromErrno(texts::kIoRead, path, texts::kIoShortRead);
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    // A file that grows while it is read is held to the same bound.
    if (text.size() > kMaxSongLengthsBytes) {
      throw CliError(Shown(path) + ": " + std::string(texts::kCliSongLengthsTooLarge));
    }
  }
  return SongLengthList::Parse(text);
}

std::string Md5Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr) != 1) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

}  // namespace tovarel::cli
