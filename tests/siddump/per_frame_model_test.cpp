// SPDX-License-Identifier: MIT
// The run model on tiny programs written as bytes, one instruction per line.
#include "siddump/per_frame_model.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "tiny_tune.h"

namespace siddump {
namespace {

using test::Bytes;

class MachineTest : public testing::Test {
 protected:
  void SetUp() override { m_->cpu.mem[0x01] = 0x37; }
  void Put(std::uint16_t at, const Bytes& code) {
    std::copy(code.begin(), code.end(), m_->cpu.mem.begin() + at);
  }
  std::uint8_t Mem(std::uint16_t at) const { return m_->cpu.mem[at]; }

  std::unique_ptr<PerFrameModel> m_ = std::make_unique<PerFrameModel>();
};

// Stores A, X, Y, the status as pushed by PHP, and SP to $0400..$0404.
const Bytes kStoreRegisters = {
    0x8D, 0x00, 0x04,  // STA $0400
    0x8E, 0x01, 0x04,  // STX $0401
    0x8C, 0x02, 0x04,  // STY $0402
    0x08,              // PHP
    0x68,              // PLA
    0x8D, 0x03, 0x04,  // STA $0403
    0xBA,              // TSX
    0x8E, 0x04, 0x04,  // STX $0404
    0x60,              // RTS at SP = $FF: the end
};

TEST_F(MachineTest, InitAndPlayStartRegisters) {
  Put(0x1000, kStoreRegisters);
  m_->cpu.x = m_->cpu.y = 0x77;
  m_->cpu.p = 0xFF;
  const CallResult init = m_->Init(0x1000, 0x05);
  EXPECT_EQ(init.end, CallEnd::kReturned);
  EXPECT_EQ(init.instructions, 8u);  // the ending RTS is not executed
  EXPECT_EQ(Mem(0x0400), 0x05);      // A = sub-tune
  EXPECT_EQ(Mem(0x0401), 0x00);
  EXPECT_EQ(Mem(0x0402), 0x00);
  EXPECT_EQ(Mem(0x0403), 0x30);  // status clear; PHP pushes B and bit 5 as 1
  EXPECT_EQ(Mem(0x0404), 0xFF);

  m_->cpu.a = m_->cpu.x = m_->cpu.y = 0x77;
  m_->cpu.sp = 0x10;
  const CallResult play = m_->Play(0x1000);
  EXPECT_EQ(play.end, CallEnd::kReturned);
  EXPECT_EQ(Mem(0x0400), 0x00);
  EXPECT_EQ(Mem(0x0401), 0x00);
  EXPECT_EQ(Mem(0x0404), 0xFF);
  // STA/STX/STY abs 4+4+4, PHP 3, PLA 4, STA 4, TSX 2, STX 4, and the final RTS 6.
  EXPECT_EQ(play.cycles, 4u + 4 + 4 + 3 + 4 + 4 + 2 + 4 + 6);
}

TEST_F(MachineTest, DeeperReturnsDoNotEndTheCall) {
  Put(0x1000, {
                  0x20, 0x10, 0x10,  // JSR $1010
                  0xEE, 0x01, 0x04,  // INC $0401
                  0x60,              // RTS: the end
              });
  Put(0x1010, {
                  0xEE, 0x00, 0x04,  // INC $0400
                  0x60,              // RTS at SP = $FD: back to the caller
              });
  const CallResult r = m_->Play(0x1000);
  EXPECT_EQ(r.end, CallEnd::kReturned);
  EXPECT_EQ(Mem(0x0400), 1);
  EXPECT_EQ(Mem(0x0401), 1);
  EXPECT_EQ(r.pc, 0x1006);
  // JSR 6, INC 6, RTS 6, INC 6, final RTS 6.
  EXPECT_EQ(r.cycles, 30u);
}

TEST_F(MachineTest, RtiAtTopOfStackEndsButDeeperRtiReturns) {
  Put(0x1000, {
                  0xA9, 0x10,  // LDA #>$1010
                  0x48,        // PHA
                  0xA9, 0x10,  // LDA #<$1010
                  0x48,        // PHA
                  0x08,        // PHP
                  0x40,        // RTI at SP = $FC: to $1010
              });
  Put(0x1010, {
                  0xEE, 0x00, 0x04,  // INC $0400
                  0x40,              // RTI at SP = $FF: the end
                  0xEE, 0x01, 0x04,  // INC $0401 (never reached)
              });
  const CallResult r = m_->Play(0x1000);
  EXPECT_EQ(r.end, CallEnd::kReturned);
  EXPECT_EQ(r.pc, 0x1013);
  EXPECT_EQ(Mem(0x0400), 1);
  EXPECT_EQ(Mem(0x0401), 0);
}

TEST_F(MachineTest, BrkEndsTheCallAnywhere) {
  Put(0x1000, {
                  0x20, 0x10, 0x10,  // JSR $1010
                  0xEE, 0x01, 0x04,  // INC $0401 (never reached)
                  0x60,              // RTS
              });
  Put(0x1010, {
                  0xEE, 0x00, 0x04,  // INC $0400
                  0x00,              // BRK, two levels down: the end
              });
  for (const bool init : {true, false}) {
    const CallResult r = init ? m_->Init(0x1000, 0) : m_->Play(0x1000);
    EXPECT_EQ(r.end, CallEnd::kBrk);
    EXPECT_EQ(r.pc, 0x1013);
    EXPECT_EQ(Mem(0x0401), 0);
  }
  EXPECT_EQ(Mem(0x0400), 2);
}

TEST_F(MachineTest, KernalHandlerExitEndsPlayUnlessKernalBankedOut) {
  for (const std::uint16_t exit : {0xEA31, 0xEA81}) {
    SCOPED_TRACE(exit);
    Put(0x1000, {
                    0xEE, 0x00, 0x04,  // INC $0400
                    0x4C, static_cast<std::uint8_t>(exit & 0xFF),
                    static_cast<std::uint8_t>(exit >> 8),  // JMP exit
                });
    Put(exit, {
                  0xEE, 0x01, 0x04,  // INC $0401: only without the KERNAL
                  0x60,              // RTS
              });
    m_->cpu.mem[0x0400] = m_->cpu.mem[0x0401] = 0;
    m_->cpu.mem[0x01] = 0x37;
    CallResult r = m_->Play(0x1000);
    EXPECT_EQ(r.end, CallEnd::kReturned);
    EXPECT_EQ(r.pc, exit);
    EXPECT_EQ(Mem(0x0401), 0);

    m_->cpu.mem[0x01] = 0x35;  // RAM and I/O only: no KERNAL handler to exit through
    r = m_->Play(0x1000);
    EXPECT_EQ(r.end, CallEnd::kReturned);
    EXPECT_EQ(Mem(0x0401), 1);

    // Init runs through the address either way.
    m_->cpu.mem[0x01] = 0x37;
    m_->Init(0x1000, 0);
    EXPECT_EQ(Mem(0x0401), 2);
  }
}

TEST_F(MachineTest, InterruptVectorDependsOnBanking) {
  m_->cpu.mem[0x0314] = 0x34;
  m_->cpu.mem[0x0315] = 0x12;
  m_->cpu.mem[0xFFFE] = 0x78;
  m_->cpu.mem[0xFFFF] = 0x56;
  EXPECT_EQ(m_->InterruptVector(), 0x1234);
  m_->cpu.mem[0x01] = 0x35;
  EXPECT_EQ(m_->InterruptVector(), 0x5678);
  m_->cpu.mem[0x01] = 0x36;  // BASIC out, KERNAL still in
  EXPECT_EQ(m_->InterruptVector(), 0x1234);
}

// LDX #0; loop: DEX; BNE loop; RTS -- 1 + 256 * 2 = 513 instructions.
const Bytes kCountDown = {
    0xA2, 0x00,  // LDX #$00
    0xCA,        // DEX
    0xD0, 0xFD,  // BNE -3
    0x60,        // RTS
};

TEST_F(MachineTest, FakeRasterMovesDuringInitOnly) {
  Put(0x1000, kCountDown);
  const CallResult r = m_->Init(0x1000, 0);
  EXPECT_EQ(r.instructions, 513u);
  // 256 steps wrap $D012 to 0 and set bit 7 of $D011; $38 more clear it and restart at 0;
  // the remaining 201 leave $D012 at $C9.
  EXPECT_EQ(Mem(0xD011), 0x00);
  EXPECT_EQ(Mem(0xD012), 0xC9);

  m_->Play(0x1000);
  EXPECT_EQ(Mem(0xD012), 0xC9);
}

TEST_F(MachineTest, RasterWaitInInitEnds) {
  Put(0x1000, {
                  0x2C, 0x11, 0xD0,  // wait: BIT $D011
                  0x10, 0xFB,        // BPL wait: until line 256
                  0xAD, 0x12, 0xD0,  // wait2: LDA $D012
                  0xC9, 0x30,        // CMP #$30
                  0x90, 0xF9,        // BCC wait2: until line $130 or later
                  0x60,              // RTS
              });
  const CallResult r = m_->Init(0x1000, 0);
  EXPECT_EQ(r.end, CallEnd::kReturned);
  EXPECT_EQ(Mem(0xD011) & 0x80, 0x80);
}

TEST_F(MachineTest, RasterWrittenInInitCountsOnFromTheValue) {
  Put(0x1000, {
                  0xA9, 0xF0,        // LDA #$F0
                  0x8D, 0x12, 0xD0,  // STA $D012: the line after the STA is $F1
                  0xA2, 0x20,        // LDX #$20
                  0xCA,              // loop: DEX
                  0xD0, 0xFD,        // BNE loop
                  0xAD, 0x12, 0xD0,  // LDA $D012
                  0x8D, 0x00, 0x04,  // STA $0400
                  0x60,              // RTS
              });
  m_->Init(0x1000, 0);
  // $F1, LDX $F2, 64 of the loop wrap at $100 (bit 8 set) and go on to $32, which the LDA
  // reads; it and the STA move on to $34.
  EXPECT_EQ(Mem(0x0400), 0x32);
  EXPECT_EQ(Mem(0xD011), 0x80);
  EXPECT_EQ(Mem(0xD012), 0x34);
}

// Many lines at once against one line at a time.
struct RasterCase {
  std::uint8_t control, line;
  std::uint32_t ticks;
};
void PrintTo(const RasterCase& c, std::ostream* os) {
  *os << "control $" << std::hex << int{c.control} << " line $" << int{c.line} << std::dec << " + "
      << c.ticks;
}
class InitRasterTest : public testing::TestWithParam<RasterCase> {};

TEST_P(InitRasterTest, ManyLinesAsOneByOne) {
  const RasterCase c = GetParam();
  std::uint8_t control = c.control, line = c.line;
  for (std::uint32_t i = 0; i < c.ticks; ++i) {
    ++line;
    if (line == 0 || ((control & 0x80) && line >= 0x38)) {
      control ^= 0x80;
      line = 0;
    }
  }
  std::uint8_t fast_control = c.control, fast_line = c.line;
  AdvanceInitRaster(fast_control, fast_line, c.ticks);
  EXPECT_EQ(fast_control, control);
  EXPECT_EQ(fast_line, line);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, InitRasterTest,
    testing::Values(RasterCase{0x1B, 0x00, 0}, RasterCase{0x1B, 0x00, 255},
                    RasterCase{0x1B, 0x00, 256}, RasterCase{0x1B, 0x00, 312},
                    RasterCase{0x1B, 0x00, 313}, RasterCase{0x9B, 0x37, 1},
                    RasterCase{0x9B, 0x10, 0x27}, RasterCase{0x9B, 0x10, 0x28},
                    RasterCase{0x9B, 0xF0, 1},  // bit 8 and a line past $37, as a tune writes them
                    RasterCase{0x9B, 0xFF, 1}, RasterCase{0x1B, 0xC9, 1'048'576},
                    RasterCase{0x9B, 0x20, 999'999}));

TEST_F(MachineTest, InstructionLimit) {
  Put(0x1000, {0x4C, 0x00, 0x10});  // JMP $1000
  const CallResult init = m_->Init(0x1000, 0);
  EXPECT_EQ(init.end, CallEnd::kLimit);
  EXPECT_EQ(init.instructions, kInstructionLimit);
  const CallResult play = m_->Play(0x1000);
  EXPECT_EQ(play.end, CallEnd::kLimit);
  EXPECT_EQ(play.cycles, 3 * kInstructionLimit);
}

TEST_F(MachineTest, JamNamesOpcodeAndAddress) {
  Put(0x1000, {0xEA, 0xEA, 0xF2});  // NOP; NOP; JAM
  const CallResult r = m_->Play(0x1000);
  EXPECT_EQ(r.end, CallEnd::kJam);
  EXPECT_EQ(r.pc, 0x1002);
  EXPECT_EQ(r.opcode, 0xF2);
  EXPECT_EQ(r.instructions, 2u);
}

}  // namespace
}  // namespace siddump
