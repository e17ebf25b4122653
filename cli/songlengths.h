// SPDX-License-Identifier: MIT
// The HVSC's song-length list (DOCUMENTS/Songlengths.md5): after a "[Database]" line and
// "; path" comments, one line per SID file, the MD5 of the whole file in hex, "=", then the
// length of each song as "m:ss" or "m:ss.SSS", separated by blanks.
//
//   SongLengthList list = LoadSongLengths(path);
//   if (const auto* songs = list.Find(Md5Hex(tuneBytes))) seconds = (*songs)[song - 1];
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dump/dump_program.h"

namespace tovarel::cli {

// Lengths are rounded up to whole seconds and kept within the dump's kMaxSongSeconds.
class SongLengthList {
 public:
  // Lines that are neither an entry nor a comment, a section or empty are counted and skipped.
  static SongLengthList Parse(std::string_view text);
  // The songs' lengths in seconds for a lower-case hex MD5, or nothing.
  const std::vector<int>* Find(const std::string& md5) const;
  std::size_t entries() const { return songs_.size(); }
  std::size_t malformedLines() const { return malformed_; }

 private:
  std::unordered_map<std::string, std::vector<int>> songs_;
  std::size_t malformed_ = 0;
};

// "3:12" -> 192, "0:15.500" -> 16, "20:00" -> 900; nothing when malformed.
std::optional<int> ParseSongLength(std::string_view text);

// The HVSC's list is a few MB; a file this large is something else.
inline constexpr std::size_t kMaxSongLengthsBytes = std::size_t{64} << 20;

// Reads and parses the list, a regular file of at most kMaxSongLengthsBytes; throws IoError,
// or CliError for a file that is no list.
SongLengthList LoadSongLengths(const std::string& path);

// The MD5 of `bytes`, 32 lower-case hex digits (OpenSSL's EVP digest).
std::string Md5Hex(std::string_view bytes);

}  // namespace tovarel::cli
