// SPDX-License-Identifier: MIT
#include "siddump/per_frame_model.h"

#include <algorithm>

#include "siddump/memory_map.h"

namespace siddump {
namespace {

constexpr std::uint8_t kBrk = 0x00;
constexpr std::uint8_t kRti = 0x40;
constexpr std::uint8_t kRts = 0x60;
// The instruction that ends a call is not executed, but its cycles belong to the call: a play
// routine's time includes its final RTS (or RTI, or the BRK that stops it).
constexpr std::uint32_t kReturnCycles = 6;
constexpr std::uint32_t kBrkCycles = 7;

// The KERNAL's interrupt handler exits, where a tune's handler commonly ends with a JMP, and
// their page, which the run loop watches.
constexpr std::uint16_t kKernalIrqExit = 0xEA31;    // the default handler: keyboard, then out
constexpr std::uint16_t kKernalIrqReturn = 0xEA81;  // restores Y, X, A and returns
constexpr std::uint32_t kKernalExitPage = 0xEA;
static_assert(kKernalIrqExit >> 8 == kKernalExitPage && kKernalIrqReturn >> 8 == kKernalExitPage);
// The port's three low bits (LORAM, HIRAM, CHAREN): 5 is the one value with I/O visible and
// both ROMs out, so the KERNAL's exits are RAM there.
constexpr std::uint8_t kBankBits = 0x07;
constexpr std::uint8_t kIoWithoutRoms = 0x05;

constexpr bool KernalVisible(std::uint8_t port) { return (port & kBankBits) != kIoWithoutRoms; }

constexpr std::uint16_t kRasterLine = 0xD012;
constexpr std::uint16_t kScreenControl = 0xD011;  // bit 7: raster line bit 8

// Memory whose $01 port banks the I/O area: reads are plain (cpu.mem holds what the CPU sees),
// and a write to the port lets the machine swap the views.
struct BankedMemory {
  static constexpr bool kDoubleWrite = false;
  static constexpr bool kPlainReads = true;
  static constexpr bool kPlainWrites = true;
  static constexpr bool kPortWrites = true;
  static constexpr bool kSelfLoops = false;
  void self_loop() {}
  std::uint8_t* mem;
  PerFrameModel& machine;
  SIDDUMP_CPU_INLINE std::uint8_t read(std::uint16_t addr, std::uint64_t) const {
    return mem[addr];
  }
  SIDDUMP_CPU_INLINE void write(std::uint16_t addr, std::uint8_t value, std::uint64_t) {
    mem[addr] = value;
  }
  [[gnu::cold, gnu::noinline]] void port_written() { machine.PortWritten(); }
  SIDDUMP_CPU_INLINE void i_cleared() {}
};

// The same, and a GateWatch told of every write to a voice's control register (while the
// I/O area is banked in: a write to the RAM under it is none).
struct GateWatchingMemory {
  static constexpr bool kDoubleWrite = false;
  static constexpr bool kPlainReads = true;
  static constexpr bool kPlainWrites = false;
  static constexpr bool kSelfLoops = false;
  void self_loop() {}
  std::uint8_t* mem;
  PerFrameModel& machine;
  GateWatch& watch;
  SIDDUMP_CPU_INLINE std::uint8_t read(std::uint16_t addr, std::uint64_t) const {
    return mem[addr];
  }
  SIDDUMP_CPU_INLINE void write(std::uint16_t addr, std::uint8_t value, std::uint64_t) {
    mem[addr] = value;
    if (addr < 2) [[unlikely]]
      machine.PortWritten();
    if (machine.io() == mem + PerFrameModel::kIoStart) watch.Write(addr, value);
  }
  SIDDUMP_CPU_INLINE void i_cleared() {}
};

}  // namespace

template <bool kInit, typename Host>
CallResult PerFrameModel::Run(Host& host, std::uint16_t address, std::uint8_t a) {
  PortWritten();
  Cpu6502& c = cpu;
  c.pc = address;
  c.a = a;
  c.x = c.y = 0;
  c.p = 0;
  c.sp = 0xFF;
  CallResult r;
  auto& mem = c.mem;
  // Both checks are inlined into the run loop, where BRK, RTI and RTS ask them (a call costs
  // more: siddump_bench, Dump900s).
  auto ends_at = [&](std::uint16_t pc, std::uint8_t sp, unsigned op) SIDDUMP_CPU_INLINE {
    return op == kBrk || ((op == kRts || op == kRti) && sp == 0xFF) ||
           (!kInit && (pc == kKernalIrqExit || pc == kKernalIrqReturn) && KernalVisible(mem[0x01]));
  };
  auto ends_here = [&](std::uint16_t pc, std::uint8_t sp)
                       SIDDUMP_CPU_INLINE { return ends_at(pc, sp, mem[pc]); };
  std::uint64_t total = 0;
  // Play calls also end at the KERNAL handler exits: the addresses of page $EA are watched.
  constexpr std::uint32_t kWatchPage = kInit ? Cpu6502::kNoPage : kKernalExitPage;
  // Before BRK, RTI and RTS the run loop passes the opcode, known where the instruction is
  // compiled; in the watched page it asks with pc and sp alone.
  const std::uint32_t count = c.RunToReturn<kWatchPage>(
      host, instruction_limit, total,
      [&](std::uint16_t pc, std::uint8_t sp, auto... opcode) SIDDUMP_CPU_INLINE {
        if constexpr (sizeof...(opcode) == 1) {
          return !ends_at(pc, sp, (static_cast<unsigned>(opcode) + ...));
        } else {
          return !ends_here(pc, sp);
        }
      },
      [&] {
        // During init a raster that moves on its own, so that waits for a line and the usual
        // SID-model and PAL/NTSC detection loops end: line $100 sets bit 8 (bit 7 of $D011),
        // which line $138 clears again.
        if constexpr (kInit) {
          std::uint8_t* const io_area = io();
          std::uint8_t& line = io_area[kRasterLine - kIoStart];
          std::uint8_t& control = io_area[kScreenControl - kIoStart];
          ++line;
          if (line == 0 || ((control & 0x80) && line >= 0x38)) {
            control ^= 0x80;
            line = 0;
          }
        }
      });
  std::uint32_t cycles = static_cast<std::uint32_t>(total);
  if (c.jammed()) {
    r.end = CallEnd::kJam;
  } else if (ends_here(c.pc, c.sp)) {
    // The ending instruction's cycles count; a KERNAL exit adds none.
    const std::uint8_t op = mem[c.pc];
    if (op == kBrk) {
      r.end = CallEnd::kBrk;
      cycles += kBrkCycles;
    } else if ((op == kRts || op == kRti) && c.sp == 0xFF) {
      cycles += kReturnCycles;
    }
  } else {
    r.end = CallEnd::kLimit;
  }
  r.cycles = cycles;
  r.instructions = count;
  r.pc = c.pc;
  r.opcode = c.mem[c.pc];
  return r;
}

CallResult PerFrameModel::Init(std::uint16_t address, std::uint8_t subtune) {
  BankedMemory banked{cpu.mem.data(), *this};
  return Run<true>(banked, address, subtune);
}

CallResult PerFrameModel::Play(std::uint16_t address) {
  if (gate_watch != nullptr) {
    GateWatchingMemory watching{cpu.mem.data(), *this, *gate_watch};
    return Run<false>(watching, address, 0);
  }
  BankedMemory banked{cpu.mem.data(), *this};
  return Run<false>(banked, address, 0);
}

void PerFrameModel::Placed() {
  std::copy_n(cpu.mem.begin() + kIoStart, hidden_.size(), hidden_.begin());
  io_visible_ = true;
  PortWritten();
}

void PerFrameModel::PortWritten() {
  // The I/O area as the port's banking lines select it; the character ROM, where they select
  // it, is not shown (the RAM is seen).
  const bool io = BanksFor(cpu.mem[1], cpu.mem[0]).io;
  if (io == io_visible_) return;
  io_visible_ = io;
  std::swap_ranges(hidden_.begin(), hidden_.end(), cpu.mem.begin() + kIoStart);
}

std::uint16_t PerFrameModel::InterruptVector() const {
  const std::uint16_t at = (cpu.mem[0x01] & 7) == 5 ? 0xFFFE : 0x0314;
  return static_cast<std::uint16_t>(cpu.mem[at] | (cpu.mem[at + 1] << 8));
}

}  // namespace siddump
