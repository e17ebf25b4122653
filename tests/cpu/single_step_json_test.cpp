// SPDX-License-Identifier: MIT
#include "single_step_json.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using cpu_test::ParseSingleStepCase;
using cpu_test::SingleStepCase;

// A line as the files hold it (LDA #$CC).
constexpr const char* kLine =
    R"({"name":"a9 cc 21","initial":{"pc":45930,"s":172,"a":67,"x":145,"y":150,"p":237,)"
    R"("ram":[[45930,169],[45931,204],[45932,33]]},"final":{"pc":45932,"s":172,"a":204,"x":145,)"
    R"("y":150,"p":237,"ram":[[45930,169],[45931,204],[45932,33]]},)"
    R"("cycles":[[45930,169,"read"],[45931,204,"read"]]})";

TEST(SingleStepJson, ReadsEveryField) {
  SingleStepCase c;
  std::string error;
  ASSERT_TRUE(ParseSingleStepCase(kLine, &c, &error)) << error;
  EXPECT_EQ(c.name, "a9 cc 21");
  EXPECT_EQ(c.initial.pc, 45930);
  EXPECT_EQ(c.initial.s, 172);
  EXPECT_EQ(c.initial.a, 67);
  EXPECT_EQ(c.initial.x, 145);
  EXPECT_EQ(c.initial.y, 150);
  EXPECT_EQ(c.initial.p, 237);
  ASSERT_EQ(c.initial.ram.size(), 3u);
  EXPECT_EQ(c.initial.ram[1].first, 45931);
  EXPECT_EQ(c.initial.ram[1].second, 204);
  EXPECT_EQ(c.final_state.pc, 45932);
  EXPECT_EQ(c.final_state.a, 204);
  EXPECT_EQ(c.cycles, 2);
}

TEST(SingleStepJson, AcceptsSpacingAndOtherKeyOrder) {
  SingleStepCase c;
  std::string error;
  const std::string line =
      R"( { "cycles" : [ ] , "final" : {"ram":[],"p":1,"y":2,"x":3,"a":4,"s":5,"pc":6},)"
      R"( "initial" : {"pc":65535,"s":255,"a":0,"x":0,"y":0,"p":0,"ram":[[65535,255]]} } )";
  ASSERT_TRUE(ParseSingleStepCase(line, &c, &error)) << error;
  EXPECT_EQ(c.name, "");
  EXPECT_EQ(c.final_state.pc, 6);
  EXPECT_EQ(c.final_state.p, 1);
  EXPECT_EQ(c.initial.pc, 65535);
  EXPECT_EQ(c.cycles, 0);
}

TEST(SingleStepJson, RejectsMalformedLines) {
  const std::string good = kLine;
  struct Bad {
    std::string line;
    const char* reason;
  };
  const Bad bad[] = {
      {"", "empty"},
      {good.substr(0, good.size() - 1), "cut short"},
      {good + "x", "text after the object"},
      {"[1,2]", "not an object"},
      {R"({"initial":{"pc":1}})", "registers missing"},
      {[&] {
         std::string s = good;
         s.replace(s.find("45930"), 5, "65536");
         return s;
       }(),
       "pc out of range"},
      {[&] {
         std::string s = good;
         s.replace(s.find("204]"), 3, "256");
         return s;
       }(),
       "ram value out of range"},
      {[&] {
         std::string s = good;
         s.replace(s.find("\"cycles\""), 8, "\"cycle\"");
         return s;
       }(),
       "cycles missing"},
      {[&] {
         std::string s = good;
         s.replace(s.find("67"), 2, "6.7");
         return s;
       }(),
       "not an integer"},
      {std::string(100, '['), "nested too deep"},
  };
  for (const Bad& b : bad) {
    SingleStepCase c;
    std::string error;
    EXPECT_FALSE(ParseSingleStepCase(b.line, &c, &error)) << b.reason;
    EXPECT_FALSE(error.empty()) << b.reason;
  }
}

}  // namespace
