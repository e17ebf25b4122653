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

// Init's memory: banked as in play calls, and the raster brought up to date only where the
// tune can see it, before a read or write of $D011 or $D012 (and before an instruction in their
// page), from the count of instructions run: one line each. Counting it in memory after every
// instruction made each instruction wait for the last one's store.
struct InitMemory {
  static constexpr bool kDoubleWrite = false;
  static constexpr bool kPlainReads = false;
  static constexpr bool kPlainWrites = false;
  static constexpr bool kSelfLoops = false;
  void self_loop() {}
  std::uint8_t* mem;
  PerFrameModel& machine;
  std::uint32_t limit;
  // $D011 and $D012 of the I/O area, wherever the banking has put it.
  std::uint8_t* raster = machine.io() + (kScreenControl - PerFrameModel::kIoStart);
  std::uint32_t left = limit + 1;  // as the run loop last said after an instruction; none yet
  std::uint32_t done = 0;          // instructions whose lines the raster shows

  static constexpr bool Shows(std::uint16_t addr) {
    return static_cast<std::uint16_t>(addr - kScreenControl) < 2;
  }
  static constexpr std::uint32_t kPage = kScreenControl >> 8;

  SIDDUMP_CPU_INLINE void CatchUp() {
    const std::uint32_t ticks = limit + 1 - left;
    const std::uint32_t n = ticks - done;
    done = ticks;
    std::uint8_t& line = raster[1];
    // Within the line's run, as in all but one of a raster wait's reads.
    if (line + n < ((raster[0] & 0x80) ? 0x38u : 0x100u)) {
      line = static_cast<std::uint8_t>(line + n);
    } else {
      AdvanceInitRaster(raster[0], line, n);
    }
  }
  SIDDUMP_CPU_INLINE std::uint8_t read(std::uint16_t addr, std::uint64_t) {
    if (Shows(addr)) [[unlikely]]
      CatchUp();
    return mem[addr];
  }
  SIDDUMP_CPU_INLINE void write(std::uint16_t addr, std::uint8_t value, std::uint64_t) {
    if (Shows(addr)) [[unlikely]]
      CatchUp();
    mem[addr] = value;
    if (addr < 2) [[unlikely]]
      Banked();
  }
  [[gnu::cold, gnu::noinline]] void Banked() {
    machine.PortWritten();
    raster = machine.io() + (kScreenControl - PerFrameModel::kIoStart);
  }
  SIDDUMP_CPU_INLINE void i_cleared() {}
};
static_assert(kRasterLine == kScreenControl + 1);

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
  // Play calls also end at the KERNAL handler exits: the addresses of page $EA are watched;
  // init watches the raster's page, where code would read the raster as opcodes or operands.
  constexpr std::uint32_t kWatchPage = kInit ? InitMemory::kPage : kKernalExitPage;
  // Before BRK, RTI and RTS the run loop passes the opcode, known where the instruction is
  // compiled; in the watched page it asks with pc and sp alone.
  const std::uint32_t count = c.RunToReturn<kWatchPage>(
      host, instruction_limit, total,
      [&](std::uint16_t pc, std::uint8_t sp, auto... opcode) SIDDUMP_CPU_INLINE {
        if constexpr (sizeof...(opcode) == 1) {
          return !ends_at(pc, sp, (static_cast<unsigned>(opcode) + ...));
        } else {
          if constexpr (kInit) host.CatchUp();
          return !ends_here(pc, sp);
        }
      },
      [&](std::uint32_t left) SIDDUMP_CPU_INLINE {
        if constexpr (kInit) host.left = left;
      });
  if constexpr (kInit) host.CatchUp();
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
  InitMemory memory{cpu.mem.data(), *this, instruction_limit};
  return Run<true>(memory, address, subtune);
}

void AdvanceInitRaster(std::uint8_t& control, std::uint8_t& line, std::uint32_t ticks) {
  // Bit 8 clear, the line wraps after 256 - line ticks; set, it ends at $38 (a line already
  // past $37 ends with the next tick). From line 0 with bit 8 clear the state comes back
  // after 312 ticks.
  constexpr std::uint32_t kEnd = 0x38, kLines = 0x100 + kEnd;
  while (ticks > 0) {
    const bool high = (control & 0x80) != 0;
    const std::uint32_t to_end = high ? (line >= kEnd - 1 ? 1 : kEnd - line) : 0x100u - line;
    if (ticks < to_end) {
      line = static_cast<std::uint8_t>(line + ticks);
      return;
    }
    ticks -= to_end;
    control ^= 0x80;
    line = 0;
    if (high) ticks %= kLines;
  }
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
