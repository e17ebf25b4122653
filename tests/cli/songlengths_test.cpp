// SPDX-License-Identifier: MIT
// The HVSC song-length list: its lines, its lengths, and the MD5 that finds a tune in it.
#include "cli/songlengths.h"

#include <gtest/gtest.h>

namespace tovarel::cli {
namespace {

TEST(SongLengths, Lengths) {
  struct Case {
    const char* text;
    std::optional<int> seconds;
  };
  const Case cases[] = {
      {"3:12", 192},  {"0:15.500", 16}, {"0:15.000", 15}, {"1:00.001", 61}, {"0:00", 1},
      {"20:00", 900}, {"15:00", 900},   {"3:12(G)", 192}, {"0:05.5", 6},    {"3:7", {}},
      {"3:60", {}},   {"3", {}},        {"a:12", {}},     {"3:12.", {}},    {"3:12.1234", {}},
      {"-1:12", {}},  {"3:12(G", {}},   {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseSongLength(c.text), c.seconds);
  }
}

TEST(SongLengths, ListWithMalformedLines) {
  const SongLengthList list = SongLengthList::Parse(
      "[Database]\r\n"
      "; /MUSICIANS/H/Hubbard_Rob/Monty_on_the_Run.sid\r\n"
      "0123456789ABCDEF0123456789abcdef=3:12 0:15.500 1:00\r\n"
      "; a comment\n"
      "\n"
      "fedcba9876543210fedcba9876543210=0:42\n"
      "not a line\n"
      "0123=1:00\n"
      "00000000000000000000000000000000=\n"
      "11111111111111111111111111111111=1:00 x:00\n"
      "2222222222222222222222222222222g=1:00\n");
  EXPECT_EQ(list.entries(), 2u);
  EXPECT_EQ(list.malformedLines(), 5u);
  ASSERT_NE(list.Find("0123456789abcdef0123456789abcdef"), nullptr);
  EXPECT_EQ(*list.Find("0123456789abcdef0123456789abcdef"), (std::vector<int>{192, 16, 60}));
  EXPECT_EQ(*list.Find("fedcba9876543210fedcba9876543210"), (std::vector<int>{42}));
  EXPECT_EQ(list.Find("11111111111111111111111111111111"), nullptr);
}

TEST(SongLengths, Md5) {
  EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Md5Hex("The quick brown fox jumps over the lazy dog"),
            "9e107d9d372bb6826bd81d3542a419d6");
}

}  // namespace
}  // namespace tovarel::cli
