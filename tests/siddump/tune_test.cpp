// SPDX-License-Identifier: MIT
// The tune loader: one good header changed one field per case, and bad files run through the
// whole program, which must answer each with one line on standard error and status 1.
#include "siddump/tune.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>

#include "tiny_tune.h"

namespace siddump {
namespace {

using test::Bytes;
using test::MakePsid;
using test::SetBe16;

// init: RTS; play: RTS
const Bytes kReturnOnly = {0x60};

TEST(Tune, ReadsHeaderFields) {
  const Tune t = ParseTune(MakePsid(0x1000, 0x1003, 0x1006, {1, 2, 3, 4, 5, 6, 7}));
  EXPECT_FALSE(t.rsid);
  EXPECT_EQ(t.version, 2);
  EXPECT_EQ(t.load, 0x1000);
  EXPECT_EQ(t.init, 0x1003);
  EXPECT_EQ(t.play, 0x1006);
  EXPECT_EQ(t.data, (Bytes{1, 2, 3, 4, 5, 6, 7}));
}

TEST(Tune, LoadAddressFromData) {
  // Load address 0 in the header: the first two data bytes, little-endian, are not data.
  const Tune t = ParseTune(MakePsid(0, 0, 0x1000, {0x00, 0x10, 0xAA, 0xBB}));
  EXPECT_EQ(t.header_load, 0);
  EXPECT_EQ(t.load, 0x1000);
  EXPECT_EQ(t.data, (Bytes{0xAA, 0xBB}));
  EXPECT_EQ(t.init_address(), 0x1000);  // PSID init 0: the load address
}

TEST(Tune, VersionOneHeaderAndRsid) {
  Bytes v1 = MakePsid(0x1000, 0x1000, 0x1000, {});
  v1.resize(psid::kHeaderSizeV1);
  SetBe16(v1, psid::kVersion, 1);
  SetBe16(v1, psid::kDataOffset, psid::kHeaderSizeV1);
  v1.push_back(0x60);
  EXPECT_EQ(ParseTune(v1).data, Bytes{0x60});

  Bytes rsid = MakePsid(0, 0, 0, {0x00, 0x10, 0x60});
  rsid[0] = 'R';
  const Tune t = ParseTune(rsid);
  EXPECT_TRUE(t.rsid);
  EXPECT_EQ(t.init_address(), 0);  // only a PSID's init 0 means the load address
}

TEST(Tune, DataMayEndExactlyAtTheTopOfMemory) {
  EXPECT_EQ(ParseTune(MakePsid(0xFFFE, 0xFFFE, 0xFFFE, {0x60, 0x60})).data.size(), 2u);
  EXPECT_THROW(ParseTune(MakePsid(0xFFFE, 0xFFFE, 0xFFFE, {0x60, 0x60, 0x60})), Error);
  // From the data's own load address: 64 KB from $0000 fit as well.
  Bytes whole = MakePsid(0, 0x1000, 0x1000, {0x00, 0x00});
  whole.resize(whole.size() + 0x10000, 0x60);
  EXPECT_EQ(ParseTune(whole).data.size(), 0x10000u);
}

TEST(Tune, PlaceSetsMemory) {
  auto mem = std::make_unique<std::array<std::uint8_t, 65536>>();
  mem->fill(0x55);
  const Tune t = ParseTune(MakePsid(0x0000 + 0x0800, 0x0800, 0x0800, {0xA9, 0x01}));
  PlaceTune(t, *mem);
  EXPECT_EQ((*mem)[0x0800], 0xA9);
  EXPECT_EQ((*mem)[0x0801], 0x01);
  EXPECT_EQ((*mem)[0x0802], 0x00);
  EXPECT_EQ((*mem)[0x0001], 0x37);
  EXPECT_EQ((*mem)[0xD418], 0x00);
}

struct BadCase {
  const char* name;
  Bytes file;
  std::string message;
  std::size_t out_lines = 0;  // preamble and headings once the tune has started
};

void PrintTo(const BadCase& c, std::ostream* os) {
  *os << c.name << " (" << c.file.size() << " bytes: \"" << c.message << "\")";
}

Bytes With(Bytes file, std::size_t at, std::uint16_t value) {
  SetBe16(file, at, value);
  return file;
}

Bytes Truncated(Bytes file, std::size_t size) {
  file.resize(size);
  return file;
}

Bytes TooLong() {
  Bytes file = MakePsid(0x0001, 0x0001, 0x0001, {});
  file.resize(file.size() + 0x10000, 0x60);
  return file;
}

const Bytes kGood = MakePsid(0x1000, 0x1000, 0x1000, kReturnOnly);

// Song 1 timed by CIA 1: the real-time machine plays it, through our driver.
Bytes CiaTimed(Bytes file) {
  SetBe16(file, psid::kSpeed + 2, 1);
  return file;
}

Bytes Rsid(Bytes file) {
  file[0] = 'R';
  return file;
}

class BadFile : public testing::TestWithParam<BadCase> {};

TEST_P(BadFile, OneErrorLineAndStatusOne) {
  const test::TempFile file(GetParam().file);
  const test::DumpResult r = test::Dump({file.path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(test::Lines(r.out).size(), GetParam().out_lines) << r.out;
  EXPECT_EQ(r.err, "Error: " + GetParam().message + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadFile,
    testing::Values(
        BadCase{"Empty", {}, "file too short for a PSID/RSID header"},
        BadCase{"TruncatedHeader", Truncated(kGood, 0x50), "file too short for a PSID/RSID header"},
        BadCase{"TruncatedV1Header", Truncated(With(kGood, psid::kVersion, 1), 0x70),
                "file too short for a PSID/RSID header"},
        BadCase{"WrongMagic",
                [] {
                  Bytes f = kGood;
                  f[0] = 'X';
                  return f;
                }(),
                "not a SID file (no PSID or RSID magic)"},
        BadCase{"VersionZero", With(kGood, psid::kVersion, 0),
                "unknown PSID/RSID version (1 to 4 are known)"},
        BadCase{"VersionFive", With(kGood, psid::kVersion, 5),
                "unknown PSID/RSID version (1 to 4 are known)"},
        BadCase{"DataOffsetPastEnd", With(kGood, psid::kDataOffset, 0x200),
                "data offset points past the end of the file"},
        BadCase{"DataOffsetInHeader", With(kGood, psid::kDataOffset, 0x10),
                "data offset points into the header"},
        BadCase{"NoLoadAddressBytes", MakePsid(0, 0x1000, 0x1000, {0x10}),
                "load address 0 but fewer than two data bytes to read it from"},
        BadCase{"NoData", MakePsid(0x1000, 0x1000, 0x1000, {}), "the file holds no tune data"},
        BadCase{"DataPastTopOfMemory", TooLong(), "SID data continues past end of C64 memory"},
        // play: JMP $1000, forever
        BadCase{"PlayLoopsForever", MakePsid(0x1000, 0x1003, 0x1000, {0x4C, 0x00, 0x10, 0x60}),
                "CPU executed abnormally high amount of instructions in playroutine, exiting", 7},
        // play: JAM ($02)
        BadCase{"PlayJams", MakePsid(0x1000, 0x1001, 0x1000, {0x02, 0x60}),
                "CPU jammed in playroutine: opcode $02 at $1000", 7},
        // init: JAM ($12) after one NOP
        BadCase{"InitJams", MakePsid(0x1000, 0x1000, 0x1003, {0xEA, 0x12, 0x60, 0x60}),
                "CPU jammed in init: opcode $12 at $1001", 7},
        // An RSID's init runs from the first cycle and never has to return; a JAM before it
        // has returned is still one in init.
        BadCase{"RsidInitJams", Rsid(MakePsid(0x1000, 0x1000, 0, {0xEA, 0x12})),
                "CPU jammed in init: opcode $12 at $1001", 7},
        // The same init sets its interrupt handler and waits; the handler jams: that is the
        // tune playing, though init has not returned.
        BadCase{"RsidHandlerJamsWhileInitWaits",
                Rsid(MakePsid(0x1000, 0x1000, 0,
                              {
                                  0xA9, 0x0E, 0x8D, 0x14, 0x03,  // LDA #$0E; STA $0314
                                  0xA9, 0x10, 0x8D, 0x15, 0x03,  // LDA #$10; STA $0315
                                  0x4C, 0x0A, 0x10,              // JMP *
                                  0xEA, 0x02,                    // NOP; $100E handler: JAM
                              })),
                "CPU jammed in playroutine: opcode $02 at $100E", 7},
        // In real time, a play routine that never returns: JMP * and a JSR to itself. The
        // frames before the dump gives up are in the table.
        BadCase{"RealTimePlayLoopsForever",
                CiaTimed(MakePsid(0x1000, 0x1003, 0x1000, {0x4C, 0x00, 0x10, 0x60})),
                "CPU executed abnormally high amount of instructions in playroutine, exiting: "
                "the call of $1000 has not returned for 10 frames (pc $1000)",
                7 + 9},
        BadCase{"RealTimePlayCallsItself",
                CiaTimed(MakePsid(0x1000, 0x1003, 0x1000, {0x20, 0x00, 0x10, 0x60})),
                "CPU executed abnormally high amount of instructions in playroutine, exiting: "
                "the call of $1000 has not returned for 10 frames (pc $1000)",
                7 + 9},
        // A BRK where no vector of the tune's own takes it, in both models.
        BadCase{"PlayBrk", MakePsid(0x1000, 0x1002, 0x1000, {0xEA, 0x00, 0x60}),
                "CPU executed BRK in playroutine at $1001", 7},
        BadCase{"RealTimePlayBrk", CiaTimed(MakePsid(0x1000, 0x1002, 0x1000, {0xEA, 0x00, 0x60})),
                "CPU executed BRK in playroutine at $1001", 7},
        BadCase{"InitBrk", MakePsid(0x1000, 0x1000, 0x1003, {0xEA, 0x00, 0x60, 0x60}),
                "CPU executed BRK in init at $1001", 7},
        BadCase{"RealTimeInitBrk",
                CiaTimed(MakePsid(0x1000, 0x1000, 0x1003, {0xEA, 0x00, 0x60, 0x60})),
                "CPU executed BRK in init at $1001"}),
    [](const testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

struct WarnCase {
  const char* name;
  Bytes file;
  std::string warnings;  // standard error, every line
};

void PrintTo(const WarnCase& c, std::ostream* os) { *os << c.name; }

// An RSID at $1000 whose init waits in a loop; its header changed per case.
Bytes RsidWaiting() { return Rsid(MakePsid(0x1000, 0x1000, 0, {0x4C, 0x00, 0x10})); }

Bytes Version(Bytes file, std::uint16_t version) {
  SetBe16(file, psid::kVersion, version);
  return file;
}

// A version 3 or 4 header with the given second and third SID address bytes.
Bytes Sids(std::uint16_t version, std::uint8_t second, std::uint8_t third) {
  Bytes file = Version(kGood, version);
  file[psid::kSecondSid] = second;
  file[psid::kThirdSid] = third;
  return file;
}

class HeaderWarning : public testing::TestWithParam<WarnCase> {};

// Fields out of the format's range each get a line on standard error; the tune still plays.
// Chip 1 is asked for by number, so that a tune of two chips adds no warning of its own.
TEST_P(HeaderWarning, OneLineEachAndTheTunePlays) {
  const test::TempFile file(GetParam().file);
  const test::DumpResult r = test::Dump({file.path(), "-t1", "-k1"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, GetParam().warnings);
  EXPECT_EQ(test::Lines(r.out).size(), 57u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderWarning,
    testing::Values(
        WarnCase{"RsidPlayAddress", With(RsidWaiting(), psid::kPlay, 0x1003),
                 "Warning: RSID header with a play address (the format asks for 0; RSID tunes "
                 "install their own interrupt): $1003\n"},
        WarnCase{"RsidSpeedBits", With(RsidWaiting(), psid::kSpeed + 2, 0x0005),
                 "Warning: RSID header with speed bits (the format asks for 0; RSID tunes set "
                 "their own timing): $00000005\n"},
        WarnCase{"RsidLoadsLow", Rsid(MakePsid(0x07E7, 0x07E7, 0, {0x4C, 0xE7, 0x07})),
                 "Warning: RSID loads below $07E8, over the screen and the system's work area: "
                 "$07E7\n"},
        WarnCase{"RsidVersion1",
                 [] {
                   Bytes f = Version(RsidWaiting(), 1);
                   f.erase(f.begin() + psid::kHeaderSizeV1, f.begin() + psid::kHeaderSizeV2);
                   SetBe16(f, psid::kDataOffset, psid::kHeaderSizeV1);
                   return f;
                 }(),
                 "Warning: RSID header of version 1 (RSID starts at version 2)\n"},
        // All at once: each its own line, in one order.
        WarnCase{"RsidAllAtOnce",
                 With(With(RsidWaiting(), psid::kPlay, 0x1003), psid::kSpeed, 0x8000),
                 "Warning: RSID header with a play address (the format asks for 0; RSID tunes "
                 "install their own interrupt): $1003\n"
                 "Warning: RSID header with speed bits (the format asks for 0; RSID tunes set "
                 "their own timing): $80000000\n"},
        WarnCase{"DataOffsetPastTheHeader",
                 [] {
                   Bytes f = MakePsid(0x1000, 0x1000, 0x1000, {0, 0, 0, 0, 0x60});
                   SetBe16(f, psid::kDataOffset, psid::kHeaderSizeV2 + 4);
                   return f;
                 }(),
                 "Warning: data offset other than the header size of its version: $0080 "
                 "(expected $007C)\n"},
        WarnCase{"SecondSidOdd", Sids(3, 0x43, 0),
                 "Warning: second SID address byte not one the format allows (even, $42-$7F or "
                 "$E0-$FE), so no second SID: $43\n"},
        WarnCase{"SecondSidInTheVic", Sids(3, 0x20, 0),
                 "Warning: second SID address byte not one the format allows (even, $42-$7F or "
                 "$E0-$FE), so no second SID: $20\n"},
        WarnCase{"ThirdSidInTheCias", Sids(4, 0x42, 0xC0),
                 "Warning: third SID address byte not one the format allows (even, $42-$7F or "
                 "$E0-$FE, not the second SID's), so no third SID: $C0\n"},
        WarnCase{"ThirdSidOnTheSecond", Sids(4, 0x42, 0x42),
                 "Warning: third SID address byte not one the format allows (even, $42-$7F or "
                 "$E0-$FE, not the second SID's), so no third SID: $42\n"},
        // Version 3 has no third SID: its byte is not read.
        WarnCase{"GoodSidsAndAnUnusedByte", Sids(3, 0xFE, 0x01), ""}),
    [](const testing::TestParamInfo<WarnCase>& info) { return std::string(info.param.name); });

void ExpectOneError(const std::string& path, const std::string& expected) {
  SCOPED_TRACE(path);
  const test::DumpResult r = test::Dump({path});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: " + expected + "\n");
}

TEST(BadFileSystem, MissingFileAndFolder) {
  const test::TempFile file(kGood);
  const std::string missing = file.path() + ".missing";
  ExpectOneError(missing,
                 "cannot open the SID file \"" + missing + "\": No such file or directory");
  const std::string folder = file.folder().string();
  ExpectOneError(folder, "the SID file is a folder \"" + folder + "\"");
}

TEST(BadFileSystem, Unreadable) {
  // Root reads any file whatever its permissions.
  if (::geteuid() == 0) GTEST_SKIP() << "running as root: file permissions are not enforced";
  const test::TempFile locked(kGood);
  std::filesystem::permissions(locked.path(), std::filesystem::perms::none);
  ExpectOneError(locked.path(),
                 "cannot open the SID file \"" + locked.path() + "\": Permission denied");
}

}  // namespace
}  // namespace siddump
