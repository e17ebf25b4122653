// SPDX-License-Identifier: MIT
#include "cli/message_text.h"

#include <cstdio>

namespace tovarel::cli {

std::string Shown(std::string_view name) {
  bool plain = !name.empty();
  for (unsigned char c : name) plain = plain && c >= 0x20 && c != 0x7F && c != '"' && c != '\\';
  if (plain) return std::string(name);
  std::string s = "\"";
  for (unsigned char c : name) {
    switch (c) {
      case '\n':
        s += "\\n";
        break;
      case '\r':
        s += "\\r";
        break;
      case '\t':
        s += "\\t";
        break;
      case '"':
        s += "\\\"";
        break;
      case '\\':
        s += "\\\\";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", c);
          s += hex;
        } else {
          s += static_cast<char>(c);
        }
    }
  }
  return s + "\"";
}

std::string OneLine(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return s;
}

std::string Grouped(std::uint64_t n) {
  std::string digits = std::to_string(n);
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) {
    digits.insert(static_cast<std::size_t>(i), ",");
  }
  return digits;
}

std::string Counted(std::uint64_t n, std::string_view singular, std::string_view plural) {
  return Grouped(n) + " " + std::string(n == 1 ? singular : plural);
}

namespace {

// The length of the valid UTF-8 sequence at the start of `s`, or 0. Overlong forms, the
// surrogates U+D800 to U+DFFF and code points past U+10FFFF are not valid.
std::size_t Utf8SequenceLength(std::string_view s) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b0 = byte(0);
  std::size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (s.size() < n || byte(1) < lo || byte(1) > hi) return 0;
  for (std::size_t i = 2; i < n; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return n;
}

}  // namespace

std::string JsonString(std::string_view s) {
  std::string j = "\"";
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\') {
      j += '\\';
      j += static_cast<char>(c);
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      j += esc;
      ++i;
    } else if (c < 0x80) {
      j += static_cast<char>(c);
      ++i;
    } else if (const std::size_t n = Utf8SequenceLength(s.substr(i)); n > 0) {
      j += s.substr(i, n);
      i += n;
    } else {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      j += esc;
      ++i;
    }
  }
  return j + "\"";
}

std::string SngNoChannelText(std::uint64_t notes) {
  return "chip 3 voice 3 has no channel in an SNG song: " + Counted(notes, "note", "notes") +
         " not written";
}

std::string FewerChipsText(int asked, int declared, int converted) {
  return "--chips " + std::to_string(asked) + ": the tune declares " +
         Counted(static_cast<std::uint64_t>(declared), "SID chip", "SID chips") + ", converting " +
         std::to_string(converted);
}

std::string OlderPartsText(std::uint64_t older, std::uint64_t written, std::string_view names) {
  return Counted(older, "part", "parts") + " of an earlier split stay beside the " +
         Grouped(written) + " written: " + std::string(names);
}

std::string SongsBeyondText(std::uint64_t headerSongs, int converted) {
  const std::string count = Grouped(headerSongs);
  return "the header counts " + count + " songs, more than the format's " +
         std::to_string(converted) + ": songs " + std::to_string(converted + 1) + " to " + count +
         " are not converted";
}

}  // namespace tovarel::cli
