// SPDX-License-Identifier: MIT
#include "siddump/tune.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "siddump/messages.h"

namespace siddump {
namespace {

std::uint16_t ReadBe16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

std::string Text(std::string_view what) { return std::string(what); }

// The lowest load address of an RSID: above the screen, the BASIC start $0801 and its line.
constexpr unsigned kRsidLowestLoad = 0x07E8;

std::string WithPath(std::string_view what, const std::string& path, int error_number) {
  std::string line(what);
  line += " \"";
  line += path;
  line += "\": ";
  line += std::strerror(error_number);
  return line;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

Tune ParseTune(std::span<const std::uint8_t> file) {
  // Magic and version come first so that a file of another kind is named as such, then the
  // length check for the header that the version implies.
  if (file.size() < psid::kVersion + 2) throw Error(Text(msg::kTooShort));
  const bool psid = std::equal(file.begin(), file.begin() + 4, "PSID");
  const bool rsid = std::equal(file.begin(), file.begin() + 4, "RSID");
  if (!psid && !rsid) throw Error(Text(msg::kBadMagic));
  Tune t;
  t.rsid = rsid;
  t.version = ReadBe16(file, psid::kVersion);
  if (t.version < 1 || t.version > 4) throw Error(Text(msg::kBadVersion));
  const std::size_t header_size = t.version == 1 ? psid::kHeaderSizeV1 : psid::kHeaderSizeV2;
  if (file.size() < header_size) throw Error(Text(msg::kTooShort));

  const std::size_t data_offset = ReadBe16(file, psid::kDataOffset);
  if (data_offset < header_size) throw Error(Text(msg::kDataOffsetInHeader));
  if (data_offset > file.size()) throw Error(Text(msg::kDataOffsetPastEnd));
  t.header_load = ReadBe16(file, psid::kLoad);
  t.init = ReadBe16(file, psid::kInit);
  t.play = ReadBe16(file, psid::kPlay);
  t.songs = ReadBe16(file, psid::kSongs);
  t.speed = static_cast<std::uint32_t>(ReadBe16(file, psid::kSpeed) << 16 |
                                       ReadBe16(file, psid::kSpeed + 2));
  if (t.version >= 2) t.flags = ReadBe16(file, psid::kFlags);
  t.data_offset = static_cast<std::uint16_t>(data_offset);
  if (t.version >= 3) t.second_sid_byte = file[psid::kSecondSid];
  if (t.version >= 4) t.third_sid_byte = file[psid::kThirdSid];
  if (t.version >= 3) {
    t.chips = tovarel::DeclaredChips(t.version, file[psid::kSecondSid], file[psid::kThirdSid]);
  }

  std::span<const std::uint8_t> data = file.subspan(data_offset);
  if (t.header_load == 0) {
    if (data.size() < 2) throw Error(Text(msg::kNoLoadAddress));
    t.load = static_cast<std::uint16_t>(data[0] | (data[1] << 8));
    data = data.subspan(2);
  } else {
    t.load = t.header_load;
  }
  if (data.empty()) throw Error(Text(msg::kNoData));
  // Data may end exactly at $FFFF.
  if (t.load + data.size() > 0x10000) throw Error(Text(msg::kPastMemoryEnd));
  t.data.assign(data.begin(), data.end());
  return t;
}

std::vector<std::string> HeaderWarnings(const Tune& t) {
  const auto hex = [](unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return std::string(text);
  };
  std::vector<std::string> lines;
  if (t.rsid) {
    if (t.version == 1) lines.emplace_back(msg::kRsidVersion1);
    if (t.play != 0) lines.push_back(std::string(msg::kRsidPlay) + hex(t.play, 4));
    if (t.speed != 0) lines.push_back(std::string(msg::kRsidSpeed) + hex(t.speed, 8));
    if (t.load < kRsidLowestLoad) lines.push_back(std::string(msg::kRsidLowLoad) + hex(t.load, 4));
  }
  const unsigned header_size = t.version == 1 ? psid::kHeaderSizeV1 : psid::kHeaderSizeV2;
  if (t.data_offset != header_size) {
    lines.push_back(std::string(msg::kOddDataOffset) + hex(t.data_offset, 4) + " (expected $" +
                    hex(header_size, 4) + ")");
  }
  if (t.version >= 3 && t.second_sid_byte != 0 &&
      tovarel::SidAddressFromByte(t.second_sid_byte) == 0) {
    lines.push_back(std::string(msg::kBadSecondSid) + hex(t.second_sid_byte, 2));
  }
  if (t.version >= 4 && t.third_sid_byte != 0 &&
      (tovarel::SidAddressFromByte(t.third_sid_byte) == 0 ||
       tovarel::SidAddressFromByte(t.third_sid_byte) ==
           tovarel::SidAddressFromByte(t.second_sid_byte))) {
    lines.push_back(std::string(msg::kBadThirdSid) + hex(t.third_sid_byte, 2));
  } else if (t.version >= 4 && tovarel::SidAddressFromByte(t.third_sid_byte) != 0 &&
             tovarel::SidAddressFromByte(t.second_sid_byte) == 0) {
    // A third chip counts only beside a second one.
    lines.push_back(std::string(msg::kThirdWithoutSecond) + hex(t.third_sid_byte, 2));
  }
  return lines;
}

Tune LoadTuneFile(const std::string& path) {
  errno = 0;
  const std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (!f) throw Error(WithPath(msg::kCannotOpen, path, errno));
  // One byte more than the largest valid file, so that a longer one is seen as such. Left
  // uninitialised: only the pages that the file fills are touched, where zeroing would cost
  // the system a fault for each of the 17.
  constexpr std::size_t kRoom = psid::kMaxFileSize + 1;
  const auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(kRoom);
  errno = 0;
  const std::size_t got = std::fread(bytes.get(), 1, kRoom, f.get());
  if (std::ferror(f.get())) {
    // fopen succeeds on a folder under Linux; the read is what fails.
    if (errno == EISDIR) throw Error(Text(msg::kIsFolder) + " \"" + path + "\"");
    throw Error(WithPath(msg::kCannotRead, path, errno));
  }
  return ParseTune(std::span<const std::uint8_t>(bytes.get(), got));
}

void PlaceTune(const Tune& tune, std::array<std::uint8_t, 65536>& mem) {
  mem.fill(0);
  std::copy(tune.data.begin(), tune.data.end(), mem.begin() + tune.load);
  mem[0x00] = 0x2F;  // the port's directions after a reset: bits 0-2 (the banking) outputs
  mem[0x01] = 0x37;  // BASIC, KERNAL and I/O banked in, as after a reset
}

}  // namespace siddump
