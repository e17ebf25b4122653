// SPDX-License-Identifier: MIT
// The real-time C64 as small programs on the machine: interrupts, the CIA's delays as the CPU
// sees them, the NMI edge, the $01 port, bad lines, the PSID driver. The chips alone are in
// cia_test.cpp and vic_test.cpp.
#include "siddump/real_time_model.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "siddump/options.h"
#include "tiny_tune.h"

namespace siddump {
namespace {

using test::Bytes;

// --- Programs on the machine ----------------------------------------------------------------

// An RSID-like tune at $1000: the program runs from cycle 0 with the environment a real C64
// gives after starting it, and its handlers come through the vectors.
Tune ProgramTune(const Bytes& code) {
  Tune t;
  t.rsid = true;
  t.version = 2;
  t.load = t.init = 0x1000;
  t.songs = 1;
  t.data = code;
  return t;
}

// Code fragments.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
Bytes Sta(std::uint16_t addr, std::uint8_t value) {  // LDA #value; STA addr
  return {0xA9, value, 0x8D, static_cast<std::uint8_t>(addr), static_cast<std::uint8_t>(addr >> 8)};
}
const Bytes kSei = {0x78};
const Bytes kCli = {0x58};
const Bytes kWait = {0x4C, 0x00, 0x00};  // JMP * (patched by Place)

struct Program {
  Bytes main;     // at $1000
  Bytes handler;  // at $1100
};

// The main program ends in a JMP to itself; the handler is at $1100.
std::unique_ptr<RealTimeModel> Place(const Program& p, Tune& keep) {
  Bytes code = p.main;
  const std::size_t wait = code.size();
  code.insert(code.end(), {0x4C, static_cast<std::uint8_t>(0x00 + wait), 0x10});
  code.resize(0x100, 0xEA);
  code.insert(code.end(), p.handler.begin(), p.handler.end());
  keep = ProgramTune(code);
  auto c64 = std::make_unique<RealTimeModel>(keep);
  c64->Start(0, false);
  return c64;
}

// Handler through $0314: counts in $02, acknowledges by reading $DC0D and leaves through $EA81.
const Bytes kCountingHandler = {0xE6, 0x02, 0xAD, 0x0D, 0xDC, 0x4C, 0x81, 0xEA};

TEST(C64, KernalTimerInterruptsSixtyTimesASecond) {
  Tune t;
  const auto c64 = Place({Cat({Sta(0x0314, 0x00), Sta(0x0315, 0x11)}), kCountingHandler}, t);
  c64->RunTo(985'248);                  // one second of a PAL C64
  EXPECT_EQ(c64->cpu().mem[0x02], 59);  // the KERNAL's $4025 gives 59.99 a second
}

TEST(C64, TimerProgrammedByTheTuneSetsTheRate) {
  // Timer A at 985248 / 25 cycles a period: 25 interrupts a second, as a 25 Hz tune asks.
  Tune t;
  const std::uint16_t latch = 985'248 / 25 - 1;
  const auto c64 =
      Place({Cat({kSei, Sta(0x0314, 0x00), Sta(0x0315, 0x11),
                  Sta(0xDC04, static_cast<std::uint8_t>(latch)),
                  Sta(0xDC05, static_cast<std::uint8_t>(latch >> 8)), Sta(0xDC0E, 0x11), kCli}),
             kCountingHandler},
            t);
  c64->RunTo(2 * 985'248 + 1000);
  EXPECT_EQ(c64->cpu().mem[0x02], 50);
}

TEST(C64, RasterInterruptReadsItsLine) {
  // Handler: LDA $D012; STA $03; INC $D019 (acknowledges through the dummy write); exit.
  Tune t;
  const auto c64 =
      Place({Cat({kSei, Sta(0xDC0D, 0x7F), Sta(0xD011, 0x1B), Sta(0xD012, 0x80), Sta(0xD01A, 0x01),
                  Sta(0x0314, 0x00), Sta(0x0315, 0x11), kCli}),
             {0xE6, 0x02, 0xAD, 0x12, 0xD0, 0x85, 0x03, 0xEE, 0x19, 0xD0, 0x4C, 0x81, 0xEA}},
            t);
  c64->RunTo(3 * kFrameCycles);
  EXPECT_EQ(c64->cpu().mem[0x02], 3);  // once a frame, acknowledged each time
  // The handler reads $D012 some 40 cycles after the line began: still line $80.
  EXPECT_EQ(c64->cpu().mem[0x03], 0x80);
}

TEST(C64, NmiOnTheEdgeOnly) {
  // CIA 2 timer A every 1000 cycles raises NMI through $0318. A handler that acknowledges
  // ($DD0D read) gets every one, also while the main program is busy (the output goes low
  // again with no look at the lines in between); one that does not leaves the output on: no
  // second edge.
  struct Case {
    const char* name;
    Bytes handler;
    bool busy;  // the main program loops through code of its own, not JMP *
    int count;
  };
  const Bytes acknowledging = {0xE6, 0x02, 0x2C, 0x0D, 0xDD, 0x40};  // INC $02; BIT $DD0D; RTI
  const Case cases[] = {
      {"acknowledged", acknowledging, false, 9},
      {"acknowledged, main program busy", acknowledging, true, 9},
      {"not acknowledged", {0xE6, 0x02, 0x40}, false, 1},  // INC $02; RTI
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes main = Cat({kSei, Sta(0xDC0D, 0x7F), Sta(0x0318, 0x00), Sta(0x0319, 0x11),
                      Sta(0xDD04, 0xE7), Sta(0xDD05, 0x03), Sta(0xDD0D, 0x81), Sta(0xDD0E, 0x11)});
    if (c.busy) {
      const auto loop = static_cast<std::uint8_t>(main.size());
      main.insert(main.end(), {0xE6, 0x03, 0x4C, loop, 0x10});  // loop: INC $03; JMP loop
    }
    Tune t;
    const auto c64 = Place({main, c.handler}, t);
    c64->RunTo(10'000);  // NMI ignores the I flag
    EXPECT_EQ(c64->cpu().mem[0x02], c.count);
  }
}

TEST(C64, BankingByThePort) {
  struct Case {
    const char* name;
    std::uint8_t port;
    std::uint8_t read_e000;  // after writing $5A there
    std::uint8_t read_d418;  // after writing $0F there
    std::uint8_t sid_volume;
  };
  // $37: KERNAL and I/O visible, $35: I/O only, $34: all RAM.
  const Case cases[] = {
      {"kernal and io", 0x37, 0x60, 0x00, 0x0F},
      {"io only", 0x35, 0x5A, 0x00, 0x0F},
      {"all ram", 0x34, 0x5A, 0x0F, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tune t;
    const auto c64 =
        Place({Cat({kSei,
                    Sta(0x0001, c.port),
                    Sta(0xE000, 0x5A),
                    Sta(0xD418, 0x0F),
                    {0xAD, 0x00, 0xE0, 0x85, 0x04, 0xAD, 0x18, 0xD4, 0x85, 0x05},  // reads
                    Sta(0x0001, 0x35),
                    {0xAD, 0x00, 0xE0, 0x85, 0x06}}),  // RAM under
               {}},
              t);
    c64->RunTo(2000);
    EXPECT_EQ(c64->cpu().mem[0x04], c.read_e000);  // RTS of our stand-in, or the RAM
    EXPECT_EQ(c64->cpu().mem[0x05], c.read_d418);  // write-only SID register, or the RAM
    EXPECT_EQ(c64->cpu().mem[0x06], 0x5A);         // the write reached the RAM in any case
    EXPECT_EQ(c64->sid().mode, c.sid_volume);
  }
}

// The RAM under the KERNAL keeps what was written to it while it was seen, across the banking
// in and out that a PSID driver does around every call of a play routine up there; the
// machine copies back only the pages written.
TEST(C64, RamUnderTheKernalKeepsItsWritesAcrossBanking) {
  Tune t;
  const auto c64 = Place({Cat({kSei,
                               Sta(0x0001, 0x35),
                               Sta(0x0001, 0x37),
                               Sta(0x0001, 0x35),
                               Sta(0xE000, 0x5A),
                               Sta(0xFFF0, 0xA5),
                               Sta(0x0001, 0x37),
                               {0xAD, 0x00, 0xE0, 0x85, 0x04},  // LDA $E000; STA $04
                               Sta(0xE000, 0x11),               // to the RAM under the ROM
                               Sta(0x0001, 0x35),
                               {0xAD, 0x00, 0xE0, 0x85, 0x05},    // LDA $E000; STA $05
                               {0xAD, 0xF0, 0xFF, 0x85, 0x06},    // LDA $FFF0; STA $06
                               {0xAD, 0x00, 0xE1, 0x85, 0x07}}),  // LDA $E100; STA $07
                          {}},
                         t);
  c64->RunTo(2000);
  EXPECT_EQ(c64->cpu().mem[0x04], 0x60);  // our stand-in's RTS
  EXPECT_EQ(c64->cpu().mem[0x05], 0x11);
  EXPECT_EQ(c64->cpu().mem[0x06], 0xA5);
  EXPECT_EQ(c64->cpu().mem[0x07], 0x00);  // never written
}

// $01 reads the port's pins: outputs as written; inputs pulled up (bits 0-2, 4), drawn low
// (bit 5, the cassette motor), or at the level they last had as outputs (bits 3, 6, 7).
TEST(C64, PortReadsItsPins) {
  struct Case {
    const char* name;
    std::uint8_t first_data;  // written with all bits outputs
    std::uint8_t ddr;
    std::uint8_t data;
    std::uint8_t read;
  };
  const Case cases[] = {
      {"as after a reset", 0x37, 0x2F, 0x37, 0x37},
      {"outputs low, bit 4 pulled up", 0x37, 0x2F, 0x00, 0x10},
      {"all inputs, last driven high", 0xFF, 0x00, 0x00, 0xDF},
      {"all inputs, last driven low", 0x00, 0x00, 0xFF, 0x17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tune t;
    const auto c64 = Place({Cat({kSei,
                                 Sta(0x0000, 0xFF),
                                 Sta(0x0001, c.first_data),
                                 Sta(0x0000, c.ddr),
                                 Sta(0x0001, c.data),
                                 {0xA5, 0x01, 0x85, 0x04, 0xA5, 0x00, 0x85, 0x05}}),  // reads
                            {}},
                           t);
    c64->RunTo(2000);
    EXPECT_EQ(c64->cpu().mem[0x04], c.read);
    EXPECT_EQ(c64->cpu().mem[0x05], c.ddr);  // the direction register reads as written
  }
}

// The CIA's and the CPU's own delays, as byte programs. Each row sets timer A of CIA 1 (or, for
// NMI rows, CIA 2) to a latch and runs its code; the two values it leaves at $0004 and $0005
// are those a PAL C64 leaves (checked against a cycle-exact emulation, libsidplayfp 2.4, with
// our KERNAL stand-in; the statuses pushed too). Timer rows read the counter 4 and 12 cycles after
// the write to the control register. Interrupt rows start the timer, run a filler until the
// interrupt and read the counter first thing in the handler: the value tells the cycles from the
// underflow to the read, which vary with where the filler's instructions end.
struct DelayCase {
  const char* name;
  bool nmi;
  std::uint8_t latch;
  Bytes code;         // after the latch is set
  std::uint8_t read;  // at $0004
  int pushed_p = -1;  // the status the interrupt pushed (at $0005), where the case looks at it
};

void PrintTo(const DelayCase& c, std::ostream* os) { *os << c.name; }

class CiaDelays : public testing::TestWithParam<DelayCase> {};

const Bytes kReadTwice = {0xAD, 0x04, 0xDC, 0x8D, 0x04, 0x00,   // LDA $DC04; STA $0004
                          0xAD, 0x04, 0xDC, 0x8D, 0x05, 0x00};  // LDA $DC04; STA $0005
Bytes Repeat(const Bytes& code, int times) {
  Bytes all;
  for (int i = 0; i < times; ++i) all.insert(all.end(), code.begin(), code.end());
  return all;
}
const Bytes kNops = Repeat({0xEA}, 120);
const Bytes kIncs = Repeat({0xEE, 0x00, 0x20}, 40);      // INC $2000, 6 cycles each
const Bytes kBranches = Repeat({0xD0, 0x00}, 60);        // BNE +0, taken: Z is clear
const Bytes kSeiCli = Repeat({0x78, 0x58}, 40);          // SEI; CLI
const Bytes kIcrReads = Repeat({0xAD, 0x0D, 0xDD}, 40);  // LDA $DD0D
const Bytes kIrqStart = Cat({Sta(0xDC0D, 0x81), Sta(0xDC0E, 0x11), kCli});
const Bytes kNmiStart = Cat({Sta(0xDD0D, 0x81), Sta(0xDD0E, 0x11)});

TEST_P(CiaDelays, ValuesAsOnTheChip) {
  const DelayCase& c = GetParam();
  const std::uint16_t timer = c.nmi ? 0xDD04 : 0xDC04;
  const std::uint16_t vector = c.nmi ? 0x0318 : 0x0314;
  const Bytes setup = Cat({kSei, Sta(0xD011, 0x0B), Sta(0xDC0D, 0x7F), Sta(0xDD0D, 0x7F),
                           Sta(0xDC0E, 0x00), Sta(0xDD0E, 0x00), Sta(vector, 0x00),
                           Sta(vector + 1, 0x11), Sta(timer, c.latch), Sta(timer + 1, 0x00)});
  const std::uint8_t lo = static_cast<std::uint8_t>(timer),
                     hi = static_cast<std::uint8_t>(timer >> 8);
  const Bytes irq_handler = {0xAD, lo,   hi,   0x8D, 0x04, 0x00,   // LDA timer; STA $0004
                             0xBA, 0xBD, 0x04, 0x01,               // TSX; LDA $0104,X
                             0x8D, 0x05, 0x00,                     // STA $0005: the pushed P
                             0xA9, 0x7F, 0x8D, 0x0D, 0xDC,         // LDA #$7F; STA $DC0D
                             0xAD, 0x0D, 0xDC, 0x4C, 0x81, 0xEA};  // LDA $DC0D; JMP $EA81
  const Bytes nmi_handler = {0x48, 0x8A, 0x48, 0x98, 0x48,         // PHA TXA PHA TYA PHA
                             0xAD, lo,   hi,   0x8D, 0x04, 0x00,   // LDA timer; STA $0004
                             0xBA, 0xBD, 0x04, 0x01,               // TSX; LDA $0104,X
                             0x8D, 0x05, 0x00,                     // STA $0005: the pushed P
                             0xA9, 0x00, 0x8D, 0x0E, 0xDD,         // LDA #0; STA $DD0E
                             0xAD, 0x0D, 0xDD,                     // LDA $DD0D
                             0x68, 0xA8, 0x68, 0xAA, 0x68, 0x40};  // PLA TAY PLA TAX PLA RTI
  Tune t;
  const auto c64 = Place({Cat({setup, c.code}), c.nmi ? nmi_handler : irq_handler}, t);
  c64->RunTo(5000);
  EXPECT_EQ(c64->cpu().mem[0x04], c.read);
  if (c.pushed_p >= 0) {
    EXPECT_EQ(c64->cpu().mem[0x05], c.pushed_p);
  }
}

INSTANTIATE_TEST_SUITE_P(
    C64, CiaDelays,
    testing::Values(
        // A start counts from the third cycle after its write; a force load lands in the
        // second and the counter holds it a cycle; a stop lets two more cycles count.
        DelayCase{"start with force load", false, 255, Cat({Sta(0xDC0E, 0x11), kReadTwice}), 254},
        DelayCase{"start", false, 255, Cat({Sta(0xDC0E, 0x01), kReadTwice}), 253},
        DelayCase{"stop", false, 255,
                  Cat({Sta(0xDC0E, 0x01), {0xEA, 0xEA}, Sta(0xDC0E, 0x00), kReadTwice}), 245},
        DelayCase{"force load of a running timer", false, 255,
                  Cat({Sta(0xDC0E, 0x01), Repeat({0xEA}, 5), Sta(0xDC0E, 0x11), kReadTwice}), 254},
        // The line goes low a cycle after the underflow; the CPU takes it after the first
        // instruction that ends two cycles or more later.
        DelayCase{"IRQ in NOPs, latch 100", false, 100, Cat({kIrqStart, kNops}), 58},
        DelayCase{"IRQ in NOPs, latch 101", false, 101, Cat({kIrqStart, kNops}), 60},
        DelayCase{"IRQ in NOPs, latch 102", false, 102, Cat({kIrqStart, kNops}), 60},
        DelayCase{"IRQ in JMP *, latch 100", false, 100, kIrqStart, 57},
        DelayCase{"IRQ in JMP *, latch 101", false, 101, kIrqStart, 59},
        DelayCase{"IRQ in JMP *, latch 102", false, 102, kIrqStart, 61},
        DelayCase{"IRQ in INC abs, latch 100", false, 100, Cat({kIrqStart, kIncs}), 54},
        DelayCase{"IRQ in INC abs, latch 101", false, 101, Cat({kIrqStart, kIncs}), 56},
        DelayCase{"IRQ in INC abs, latch 102", false, 102, Cat({kIrqStart, kIncs}), 58},
        DelayCase{"NMI in NOPs, latch 100", true, 100, Cat({kNmiStart, kNops}), 67},
        DelayCase{"NMI in NOPs, latch 101", true, 101, Cat({kNmiStart, kNops}), 69},
        DelayCase{"NMI in JMP *, latch 100", true, 100, kNmiStart, 68},
        DelayCase{"NMI in JMP *, latch 101", true, 101, kNmiStart, 67},
        DelayCase{"NMI in INC abs, latch 100", true, 100, Cat({kNmiStart, kIncs}), 65},
        DelayCase{"NMI in INC abs, latch 102", true, 102, Cat({kNmiStart, kIncs}), 69},
        // A taken branch within its page samples the lines a cycle early, where a 2-cycle
        // instruction would: an interrupt that comes in its last two cycles waits for the
        // next instruction. Also in a branch to itself.
        DelayCase{"IRQ in BNE +0, latch 102", false, 102, Cat({kIrqStart, kBranches}), 0x3A},
        DelayCase{"IRQ in BNE +0, latch 105", false, 105, Cat({kIrqStart, kBranches}), 0x3D},
        DelayCase{"NMI in BNE +0, latch 100", true, 100, Cat({kNmiStart, kBranches}), 0x41},
        DelayCase{"NMI in BNE +0, latch 103", true, 103, Cat({kNmiStart, kBranches}), 0x44},
        DelayCase{"IRQ in BNE *, latch 102", false, 102, Cat({kIrqStart, {0xD0, 0xFE}}), 0x3A},
        DelayCase{"NMI in BNE *, latch 100", true, 100, Cat({kNmiStart, {0xD0, 0xFE}}), 0x41},
        // SEI and CLI change I after the lines were sampled: an IRQ that comes in time for a
        // SEI is taken after it, with I set on the stack; one held off by I is taken after
        // the instruction that follows the CLI.
        DelayCase{"IRQ in SEI CLI, latch 100", false, 100, Cat({kIrqStart, kSeiCli}), 0x38, 0x24},
        DelayCase{"IRQ in SEI CLI, latch 101", false, 101, Cat({kIrqStart, kSeiCli}), 0x3A, 0x24},
        DelayCase{"IRQ in SEI CLI, latch 102", false, 102, Cat({kIrqStart, kSeiCli}), 0x3C, 0x24},
        DelayCase{"IRQ in SEI CLI, latch 104", false, 104, Cat({kIrqStart, kSeiCli}), 0x3C, 0x24},
        // The NMI input latches the edge of CIA 2's output: reads of $DD0D right after it
        // releases the output, and the NMI is still taken.
        DelayCase{"NMI in LDA $DD0D, latch 100", true, 100, Cat({kNmiStart, kIcrReads}), 0x41},
        DelayCase{"NMI in LDA $DD0D, latch 102", true, 102, Cat({kNmiStart, kIcrReads}), 0x45,
                  0xA4},
        DelayCase{"NMI in LDA $DD0D, latch 103", true, 103, Cat({kNmiStart, kIcrReads}), 0x47,
                  0xA4},
        DelayCase{"NMI in LDA $DD0D, latch 104", true, 104, Cat({kNmiStart, kIcrReads}), 0x45}),
    [](const testing::TestParamInfo<DelayCase>& info) {
      std::string name;
      for (const char* p = info.param.name; *p; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      }
      return name;
    });

// The VIC's bad lines: a raster interrupt at line $2F times a fixed loop with CIA 1 timer B,
// started and stopped around it (a running timer's two bytes cannot be read at one time).
// With the screen on (y-scroll 3) the loop crosses the 22 bad lines $33, $3B, ... $DB, and the
// VIC takes 40 to 43 cycles in each: 43 here, as the loop reads in the cycle the VIC asks for
// the bus. With the screen off, none.
TEST(C64, BadLinesStopTheCpu) {
  struct Case {
    const char* name;
    std::uint8_t control;  // $D011
    std::uint8_t line;     // the raster interrupt's line
    unsigned stolen;       // cycles more than with the screen off
  };
  const Case cases[] = {
      {"screen off", 0x0B, 0x2F, 0},
      {"screen on", 0x1B, 0x2F, 22 * 43},
      {"screen on, other y-scroll", 0x1C, 0x2F, 22 * 43},
      // From line $F8 through the border (112 lines), into the next frame's bad lines $33-$63.
      {"screen on, from the lower border", 0x1B, 0xF8, 7 * 43},
  };
  unsigned screen_off = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tune t;
    const Bytes handler = {
        0xA9, 0x11, 0x8D, 0x0F, 0xDC,  // LDA #$11; STA $DC0F: timer B from $FFFF
        0xA0, 0x08,                    // LDY #8
        0xA2, 0x00,                    // outer: LDX #0
        0xCA, 0xD0, 0xFD,              // inner: DEX; BNE inner
        0x88, 0xD0, 0xF8,              // DEY; BNE outer
        0xA9, 0x00, 0x8D, 0x0F, 0xDC,  // LDA #0; STA $DC0F: stopped, to be read
        0xAD, 0x06, 0xDC, 0x85, 0x06,  // LDA $DC06; STA $06
        0xAD, 0x07, 0xDC, 0x85, 0x07,  // LDA $DC07; STA $07
        0xA9, 0x00, 0x8D, 0x1A, 0xD0,  // LDA #0; STA $D01A: once
        0xEE, 0x19, 0xD0,              // INC $D019
        0x4C, 0x81, 0xEA,              // JMP $EA81
    };
    const auto c64 = Place({Cat({kSei, Sta(0xDC0D, 0x7F), Sta(0xD011, c.control),
                                 Sta(0xD012, c.line), Sta(0xD01A, 0x01), Sta(0x0314, 0x00),
                                 Sta(0x0315, 0x11), Sta(0xDC06, 0xFF), Sta(0xDC07, 0xFF), kCli}),
                            handler},
                           t);
    c64->RunTo(2 * kFrameCycles);
    const auto& mem = c64->cpu().mem;
    const unsigned elapsed = 0xFFFF - (mem[0x06] | mem[0x07] << 8);
    if (c.control == 0x0B) screen_off = elapsed;
    EXPECT_EQ(elapsed, screen_off + c.stolen) << elapsed;
  }
}

// The CPU stops at its first read from the VIC's stop cycle of a bad line on (cycle 3,225 for
// line $33, the first bad line with y-scroll 3) and goes on when the VIC is done, 43 cycles
// after the stop: a read in the stop cycle or after it comes that much later, and writes
// before the first such read go out in their time, so an instruction that writes from the
// stop cycle to its end loses one cycle less for each such write. A program from cycle 0
// places an instruction at a known cycle, and LDA $DC04 after it (CIA 1 timer A, counting
// since the start) tells, screen on against screen off, how much later it came.
TEST(C64, BadLineStopsTheCpuAtItsFirstReadFromTheStopCycle) {
  struct Case {
    const char* name;
    Bytes code;        // after the delay loops, which end at cycle 3,219
    unsigned delayed;  // cycles by which the LDA $DC04 after it reads later with the screen on
  };
  const Bytes kNop = {0xEA};          // 2 cycles
  const Bytes kBitZp = {0x24, 0x02};  // 3 cycles
  const Bytes kStaZp = {0x85, 0x04};  // 3 cycles, the write in the last
  const Bytes kIncZp = {0xE6, 0x04};  // 5 cycles, the writes in the last two
  const Case cases[] = {
      {"LDA from 3,221: reads in 3,224, before the stop", kNop, 0},
      {"LDA from 3,222: reads in the stop cycle", kBitZp, 43},
      {"LDA from 3,224: reads after the stop", Cat({kNop, kBitZp}), 43},
      {"STA from 3,223: writes in the stop cycle, the next fetch waits", Cat({kNop, kNop, kStaZp}),
       42},
      {"INC from 3,222: writes in the stop cycle and the next", Cat({kBitZp, kIncZp}), 41},
      {"INC from 3,221: its second write in the stop cycle", Cat({kNop, kIncZp}), 42},
      {"INC from 3,223: reads in the stop cycle, then writes", Cat({kNop, kNop, kIncZp}), 43},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint8_t read[2] = {};
    for (const std::uint8_t control : {0x0B, 0x1B}) {  // screen off, screen on (y-scroll 3)
      Tune t;
      const Bytes delay = {0xA2, 0x00, 0xCA, 0xD0, 0xFD};  // LDX #0; DEX; BNE: 1,281 cycles
      const Bytes main = Cat({Sta(0xD011, control),
                              delay,
                              delay,
                              {0xA2, 130, 0xCA, 0xD0, 0xFD},
                              c.code,
                              {0xAD, 0x04, 0xDC, 0x85, 0x03}});  // LDA $DC04; STA $03
      const auto c64 = Place({main, {}}, t);
      c64->RunTo(4000);
      read[control == 0x1B] = c64->cpu().mem[0x03];
    }
    EXPECT_EQ(unsigned{static_cast<std::uint8_t>(read[0] - read[1])}, c.delayed);
  }
}

// A tune whose interrupt handler loads its CIA 1 timer again (latch 3,915, force load) has
// periods of the latch plus the handler's latency, which bad lines and NMIs lengthen now and
// then: over minutes the periods add up to the cycles the C64 spends, or the tune drifts. The
// handler counts its calls in $D400/$D401; the counts from 60 s to 300 s (frames 2,999 to
// 14,999) are a C64's as libsidplayfp 2.4 plays the same tune with our KERNAL stand-in
// (tools/oracle --kernal=siddump --frames), within one for its sampling of the frames.
TEST(C64, TimerLoadedByTheHandlerKeepsTheC64sTime) {
  struct Case {
    const char* name;
    std::uint8_t control;  // $D011
    bool nmi;              // CIA 2 timer A raises NMI every 3,513 cycles, its handler is short
    int calls;
  };
  const Case cases[] = {
      {"screen off", 0x0B, false, 59'027},
      {"screen on, bad lines", 0x1B, false, 58'839},
      {"screen on, NMIs", 0x1B, true, 58'785},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes init = Cat({kSei, Sta(0xD011, c.control), Sta(0x0314, 0x00), Sta(0x0315, 0x11),
                      Sta(0xDC04, 0x4B), Sta(0xDC05, 0x0F), Sta(0xDC0E, 0x11), Sta(0xDC0D, 0x81)});
    if (c.nmi) {
      init = Cat({init, Sta(0x0318, 0x00), Sta(0x0319, 0x12), Sta(0xDD04, 0xB8), Sta(0xDD05, 0x0D),
                  Sta(0xDD0D, 0x81), Sta(0xDD0E, 0x11)});
    }
    init = Cat({init, kCli, {0x60}});  // RTS into the idle loop
    init.resize(0x100, 0xEA);
    const Bytes irq = Cat({{0xE6, 0xF0, 0xD0, 0x02, 0xE6, 0xF1},  // INC $F0; BNE +2; INC $F1
                           {0xA5, 0xF0, 0x8D, 0x00, 0xD4, 0xA5, 0xF1, 0x8D, 0x01, 0xD4},
                           Sta(0xDC04, 0x4B),
                           Sta(0xDC05, 0x0F),
                           Sta(0xDC0E, 0x11),
                           {0x4C, 0x7E, 0xEA}});  // JMP $EA7E
    // PHA; LDA $F2; EOR #$0F; STA $F2; STA $D418; LDA $DD0D; PLA; RTI
    const Bytes nmi = {0x48, 0xA5, 0xF2, 0x49, 0x0F, 0x85, 0xF2, 0x8D,
                       0x18, 0xD4, 0xAD, 0x0D, 0xDD, 0x68, 0x40};
    Bytes code = Cat({init, irq});
    code.resize(0x200, 0xEA);
    code = Cat({code, nmi});
    const Tune t = ProgramTune(code);
    const auto c64 = std::make_unique<RealTimeModel>(t);
    c64->Start(0, false);
    int at_60s = 0;
    for (int frame = 0; frame < 15'000; ++frame) {
      c64->RunFrame();
      if (frame == 2'999) at_60s = c64->sid().voice[0].freq;
    }
    // Fewer than 65,536 calls in the 240 s: the 16-bit count's difference is theirs.
    const int calls = (c64->sid().voice[0].freq - at_60s + 0x10000) % 0x10000;
    EXPECT_NEAR(calls, c.calls, 1);
  }
}

TEST(C64, IdleTimeIsSkippedAndNotCounted) {
  Tune t;
  const auto c64 = Place({Cat({kSei}), {}}, t);
  c64->RunFrame();
  EXPECT_LT(c64->frame_cycles(), 100u);  // a few instructions, then JMP * until the frame ends
  EXPECT_GE(c64->now(), std::uint64_t{kFrameCycles});
}

TEST(C64, JamIsAnError) {
  Tune t;
  const auto c64 = Place({{0x02}, {}}, t);
  EXPECT_THROW(c64->RunFrame(), Error);
}

// --- The PSID driver through the whole dump ---------------------------------------------------

struct DriverCase {
  const char* name;
  std::uint32_t speed;  // the header's speed bits
  Bytes init;           // at $1000; play at $1040 counts its calls in voice 1's frequency
  std::vector<std::string> args;
  const char* line3;
  const char* last_freq;       // voice 1's frequency on the 50th line
  std::uint16_t flags = 0x04;  // the header's flags: bits 2-3 the clock, 1 PAL, 2 NTSC
  Bytes play_tail = {};        // the play routine's code after the count, before its RTS
};

void PrintTo(const DriverCase& c, std::ostream* os) { *os << c.name; }

class Driver : public testing::TestWithParam<DriverCase> {};

TEST_P(Driver, PlayCallsFollowTheTunesTiming) {
  const DriverCase& c = GetParam();
  Bytes code = c.init;
  code.push_back(0x60);
  code.resize(0x40, 0xEA);
  // INC $02; LDA $02; STA $D400; RTS (SID registers read back as 0, so the count is in RAM)
  code.insert(code.end(), {0xE6, 0x02, 0xA5, 0x02, 0x8D, 0x00, 0xD4});
  code.insert(code.end(), c.play_tail.begin(), c.play_tail.end());
  code.push_back(0x60);
  Bytes file = test::MakePsid(0x1000, 0x1000, 0x1040, code);
  test::SetBe16(file, psid::kFlags, c.flags);
  test::SetBe16(file, psid::kSpeed, static_cast<std::uint16_t>(c.speed >> 16));
  test::SetBe16(file, psid::kSpeed + 2, static_cast<std::uint16_t>(c.speed));
  const test::TempFile f(file);
  std::vector<std::string_view> args = {f.path(), "-t1"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const test::DumpResult r = test::Dump(args);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = test::Lines(r.out);
  ASSERT_EQ(lines.size(), 57u);
  EXPECT_EQ(lines[2], c.line3);
  EXPECT_EQ(lines[56].substr(10, 4), c.last_freq);
}

const Bytes kTimer25Hz = {0xA9, 0x06, 0x8D, 0x04, 0xDC,   // LDA #$06; STA $DC04
                          0xA9, 0x9A, 0x8D, 0x05, 0xDC};  // LDA #$9A; STA $DC05: $9A06

INSTANTIATE_TEST_SUITE_P(
    Psid, Driver,
    testing::Values(
        DriverCase{"VbiPerFrame",
                   0,
                   {},
                   {},
                   "Calling playroutine for 50 frames, starting from frame 0",
                   "0032"},
        DriverCase{"VbiRealTime",
                   0,
                   {},
                   {"-r1"},
                   "Calling playroutine for 50 frames, starting from frame 0, real-time PAL C64: "
                   "play from a raster interrupt",
                   "0032"},
        // The timer runs from power-on, and the 50th line is sampled at cycle 19,656 x 51 (the
        // first frame starts at the first frame edge after init): 61 underflows of 16,422
        // cycles; with the 25 Hz latch, 1 + 25 (the first period is the KERNAL's).
        DriverCase{"Cia60Hz",
                   1,
                   {},
                   {},
                   "Calling playroutine for 50 frames, starting from frame 0, real-time PAL C64: "
                   "play on CIA 1 timer A interrupts",
                   "003D"},
        DriverCase{"Cia25HzSetByInit",
                   1,
                   kTimer25Hz,
                   {},
                   "Calling playroutine for 50 frames, starting from frame 0, real-time PAL C64: "
                   "play on CIA 1 timer A interrupts",
                   "001A"},
        DriverCase{"CiaForcedPerFrame",
                   1,
                   kTimer25Hz,
                   {"-r0"},
                   "Calling playroutine for 50 frames, starting from frame 0",
                   "0032"},
        // Timer A at $0FFF (4,096 cycles a period) and a play routine of about 6,440: the
        // driver acknowledges CIA 1 after the play routine, so the underflow that comes while it
        // runs is lost and a call follows every second underflow. The first underflow comes
        // after the KERNAL's period (16,422 cycles), the 50th line at cycle 19,656 x 51: 121
        // calls (libsidplayfp plays 120 by its sample of that line; 1,079 in the next 450 lines,
        // as ours).
        DriverCase{"CiaPlayLongerThanThePeriod",
                   1,
                   {0xA9, 0xFF, 0x8D, 0x04, 0xDC, 0xA9, 0x0F, 0x8D, 0x05, 0xDC},
                   {},
                   "Calling playroutine for 50 frames, starting from frame 0, real-time PAL C64: "
                   "play on CIA 1 timer A interrupts",
                   "0079",
                   0x04,
                   // LDY #5; LDX #0; DEX; BNE *-1; DEY; BNE *-6
                   {0xA0, 0x05, 0xA2, 0x00, 0xCA, 0xD0, 0xFD, 0x88, 0xD0, 0xF8}},
        // A tune for NTSC runs on an NTSC C64, in real time by default: its raster interrupt
        // comes every 17,095 cycles (263 lines of 65), the first at the start of the second
        // frame, and a table line is a 50th of a second of 1,022,727 cycles, so the 50th line
        // ends at cycle 1,022,727 x 51 / 50 = 1,043,181: 61 calls.
        DriverCase{"VbiNtsc",
                   0,
                   {},
                   {},
                   "Calling playroutine for 50 frames, starting from frame 0, real-time NTSC C64: "
                   "play from a raster interrupt",
                   "003D",
                   0x08},
        // Called once a line as the long-standing program calls every tune.
        DriverCase{"VbiNtscForcedPerFrame",
                   0,
                   {},
                   {"-r0"},
                   "Calling playroutine for 50 frames, starting from frame 0",
                   "0032",
                   0x08},
        // The KERNAL's NTSC timer, $4295: an underflow every 17,046 cycles from power-on, 61
        // by cycle 1,043,181.
        DriverCase{"Cia60HzNtsc",
                   1,
                   {},
                   {},
                   "Calling playroutine for 50 frames, starting from frame 0, real-time NTSC C64: "
                   "play on CIA 1 timer A interrupts",
                   "003D",
                   0x08},
        // PAL and NTSC both: a PAL C64.
        DriverCase{"VbiPalAndNtsc",
                   0,
                   {},
                   {"-r1"},
                   "Calling playroutine for 50 frames, starting from frame 0, real-time PAL C64: "
                   "play from a raster interrupt",
                   "0032",
                   0x0C}),
    [](const testing::TestParamInfo<DriverCase>& info) { return info.param.name; });

// A JAM while our driver runs a PSID's init is named as one in init, as in the per-frame model.
TEST(Driver, JamInInitIsNamedSo) {
  Bytes file = test::MakePsid(0x1000, 0x1000, 0x1001, {0x02, 0x60});
  test::SetBe16(file, psid::kSpeed + 2, 1);  // CIA-timed: the real-time machine
  const test::TempFile f(file);
  const test::DumpResult r = test::Dump({f.path(), "-t1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: CPU jammed in init: opcode $02 at $1000\n");
}

// --- Gate-ons within a frame ------------------------------------------------------------------

// Play: gate off, then on again (a hard restart) within each call. The frame's end always shows
// the gate on, so only -g sees the gate-ons after the first.
TEST(GateOnsInFrame, HardRestartShowsOnEveryLineWithTheOption) {
  const Bytes code = {0xA9, 0x68, 0x8D, 0x00, 0xD4, 0xA9,
                      0x11, 0x8D, 0x01, 0xD4,               // freq $1168 (C-4)
                      0x60,                                 // init: RTS
                      0xA9, 0x40, 0x8D, 0x04, 0xD4,         // play: LDA #$40; STA $D404
                      0xA9, 0x41, 0x8D, 0x04, 0xD4, 0x60};  // LDA #$41; STA $D404; RTS
  const test::TempFile f(test::MakePsid(0x1000, 0x1000, 0x100B, code));
  for (const char* model : {"-r0", "-r1"}) {
    SCOPED_TRACE(model);
    const test::DumpResult plain = test::Dump({f.path(), "-t1", model});
    const test::DumpResult watched = test::Dump({f.path(), "-t1", "-g", model});
    ASSERT_EQ(plain.status, 0);
    ASSERT_EQ(watched.status, 0);
    const std::vector<std::string> a = test::Lines(plain.out), b = test::Lines(watched.out);
    ASSERT_EQ(a.size(), 57u);
    ASSERT_EQ(b.size(), 57u);
    EXPECT_EQ(a[7].substr(10, 16), "1168  C-4 B0  41");
    EXPECT_EQ(a[8].substr(10, 16), "....  ... ..  ..");
    EXPECT_EQ(b[7].substr(10, 16), "1168  C-4 B0  41");
    EXPECT_EQ(b[8].substr(10, 16), "1168  C-4 B0  41");
    EXPECT_EQ(b[56].substr(10, 16), "1168  C-4 B0  41");
    // Voices without gate-ons are untouched by the option.
    EXPECT_EQ(a[8].substr(38), b[8].substr(38));
  }
}

}  // namespace
}  // namespace siddump
