// SPDX-License-Identifier: MIT
#include "siddump/real_time_model.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "siddump/messages.h"

namespace siddump {

static_assert(cpu_detail::TimedCpuHost<RealTimeBus>,
              "the real-time C64 is a host that runs are timed against");
namespace {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u64 = std::uint64_t;

// CIA registers.
constexpr unsigned kTimerALo = 0x04, kTimerAHi = 0x05;
constexpr unsigned kTodTenths = 0x08, kTodHours = 0x0B, kSerial = 0x0C, kIcr = 0x0D;
constexpr unsigned kControlA = 0x0E;
constexpr u8 kForceLoad = 0x10;  // strobe bit of both control registers; reads as 0

// VIC registers.
constexpr unsigned kControl1 = 0x11, kRaster = 0x12, kIrqFlags = 0x19, kIrqMask = 0x1A;

// The cycles of each opcode in which it writes, worked out once from the opcode table.
constexpr RealTimeModel::Cycles WriteCyclesOf(const OpcodeInfo& info) {
  const std::string_view m = info.mnemonic;
  const unsigned n = info.cycles;
  // BRK pushes in its third to fifth cycle, JSR in its fourth and fifth, PHA and PHP in their
  // last; a store writes in its last cycle, a read-modify-write instruction in its last two.
  if (m == "BRK") return {2, 5};
  if (m == "JSR") return {3, 5};
  if (m == "PHA" || m == "PHP") return {2, 3};
  for (const std::string_view store : {"STA", "STX", "STY", "SAX", "SHA", "SHX", "SHY", "TAS"}) {
    if (m == store) return {n - 1, n};
  }
  if (info.mode != AddrMode::kAccumulator) {
    for (const std::string_view rmw :
         {"ASL", "LSR", "ROL", "ROR", "INC", "DEC", "SLO", "RLA", "SRE", "RRA", "DCP", "ISC"}) {
      if (m == rmw) return {n - 2, n};
    }
  }
  return {};
}

constexpr std::array<RealTimeModel::Cycles, 256> kWriteCycles = [] {
  std::array<RealTimeModel::Cycles, 256> table{};
  for (std::size_t op = 0; op < table.size(); ++op) table[op] = WriteCyclesOf(kOpcodes[op]);
  return table;
}();
static_assert(kWriteCycles[0x8D].from == 3 && kWriteCycles[0x8D].to == 4, "STA abs");
static_assert(kWriteCycles[0xEE].from == 4 && kWriteCycles[0xEE].to == 6, "INC abs");

}  // namespace

// --- The machine ----------------------------------------------------------------------------

const C64Timing& C64For(const Tune& tune) { return tune.ntsc() ? kNtscC64 : kPalC64; }

RealTimeModel::RealTimeModel(const Tune& tune)
    : tune_(tune),
      timing_(C64For(tune)),
      cpu_(std::make_unique<Cpu6502>()),
      mem_(cpu_->mem),
      kernal_(KernalStandIn()),
      cia1_(timing_.clock_hz / 10),
      cia2_(timing_.clock_hz / 10),
      vic_(timing_.video),
      extra_sids_(tune.chips.count > 1) {
  // What the KERNAL leaves in RAM after a reset, then the tune loaded over it: the RAM
  // vectors and the PAL flag.
  mem_[0x0314] = 0x31;
  mem_[0x0315] = 0xEA;
  mem_[0x0316] = 0x66;
  mem_[0x0317] = 0xFE;
  mem_[0x0318] = 0x47;
  mem_[0x0319] = 0xFE;
  mem_[0x02A6] = timing_.pal_flag;
  std::copy(tune.data.begin(), tune.data.end(), mem_.begin() + tune.load);
  mem_[0x0000] = 0x2F;
  mem_[0x0001] = 0x37;
  PortWritten(1);
}

void RealTimeModel::PortWritten(unsigned reg) {
  // $00 is the direction register and reads back as written; $01 reads the port's pins: the
  // outputs as written, the inputs at their levels. Bits 0-2 and 4 are pulled up, bit 5 (the
  // cassette motor) is drawn low, and bits 3, 6 and 7 keep the level they last had as outputs.
  const u8 data = reg == 1 ? mem_[1] : port_data_;
  const u8 ddr = mem_[0];
  // Tunes write the port often, and many of those writes bring the data it already holds (a
  // handler that sets its bank on entry, whatever the bank was): the same data and direction
  // leave the levels, the pins and the banks as they are.
  if (data == port_data_ && ddr == port_ddr_) {
    mem_[1] = port_pins_;
    return;
  }
  port_data_ = data;
  port_ddr_ = ddr;
  port_levels_ = static_cast<u8>((port_data_ & ddr) | (port_levels_ & ~ddr));
  u8 pins = static_cast<u8>(((port_data_ | ~ddr) & 0x37) | (port_levels_ & 0xC8));
  if (!(ddr & 0x20)) pins &= static_cast<u8>(~0x20);
  mem_[1] = pins;
  port_pins_ = pins;
  // BASIC and the character ROM are not modelled: the RAM under them is seen.
  const Banks banks = BanksFor(port_data_, ddr);
  const bool kernal = banks.kernal;
  io_visible_ = banks.io;
  if (kernal == kernal_visible_) return;
  kernal_visible_ = kernal;
  u8* const high = mem_.data() + kKernalStart;
  if (kernal) {
    // The RAM keeps what it held when it was last hidden, but for the pages written since.
    for (std::size_t page = 0; page < kKernalPages; ++page) {
      if (ram_written_ & (std::uint32_t{1} << page)) {
        std::copy_n(high + page * 0x100, 0x100, under_kernal_.begin() + page * 0x100);
      }
    }
    ram_written_ = 0;
    std::copy(kernal_.begin(), kernal_.end(), high);
  } else {
    std::copy(under_kernal_.begin(), under_kernal_.end(), high);
  }
}

void RealTimeModel::PatchKernal(u16 address, std::span<const u8> bytes) {
  for (const u8 b : bytes) {
    const std::size_t at = static_cast<std::size_t>(address - kKernalStart) & 0x1FFF;
    kernal_[at] = b;
    if (kernal_visible_) mem_[kKernalStart + at] = b;
    ++address;
  }
}

int RealTimeModel::ExtraSid(u16 addr) const {
  const u16 base = addr & 0xFFE0;
  for (int chip = 1; chip < tune_.chips.count; ++chip) {
    if (base == tune_.chips.address[static_cast<std::size_t>(chip)]) return chip;
  }
  return 0;
}

void RealTimeModel::SidWrite(int chip, u16 addr, u8 value) {
  sids_[static_cast<std::size_t>(chip)][addr & 0x1F] = value;
  if (gate_watch != nullptr) {
    const u16 base =
        chip == 0 ? tovarel::kFirstSidAddress : tune_.chips.address[static_cast<std::size_t>(chip)];
    gate_watch->Write(static_cast<u16>(base | (addr & 0x1F)), value);
  }
}

u8 RealTimeModel::IoRead(u16 addr, u64 now) {
  switch (addr >> 8) {
    case 0xD0:
    case 0xD1:
    case 0xD2:
    case 0xD3:
      return vic_.Read(addr & 0x3F, now);
    case 0xD4:
    case 0xD5:
    case 0xD6:
    case 0xD7: {
      if (ExtraSid(addr) != 0) return 0;
      switch (addr & 0x1F) {
        case 0x19:
        case 0x1A:
          return 0xFF;  // paddles
        case 0x1B: {
          // Oscillator 3: tunes read it as a random source or to tell the chip apart; a
          // value that keeps changing answers both.
          const u64 x = (now >> 4) * 0x9E3779B97F4A7C15ull;
          return static_cast<u8>(x >> 56);
        }
        default:
          return 0;  // write-only registers
      }
    }
    case 0xDC:
    case 0xDD:
      if ((addr & 0x0F) == kIcr) {
        // Reading the ICR releases the interrupt line, and the chip's next interrupt may come
        // before the run's deadline: the run goes on to the first instruction end at which the
        // CPU could take it. An NMI edge before the read stays latched.
        Cia& cia = addr < 0xDD00 ? cia1_ : cia2_;
        if (&cia == &cia2_) LatchNmi(now);
        const u8 value = cia.Read(kIcr, now);
        const u64 next = cia.NextEvent();
        if (next != kNever) deadline = std::min(deadline, next + kInterruptDelay);
        return value;
      }
      return (addr < 0xDD00 ? cia1_ : cia2_).Read(addr & 0x0F, now);
    case 0xDE:
    case 0xDF:
      return 0;  // no expansion port
    default:
      return static_cast<u8>(color_[addr & 0x3FF] | 0xF0);
  }
}

void RealTimeModel::IoWrite(u16 addr, u8 value, u64 now) {
  switch (addr >> 8) {
    case 0xD0:
    case 0xD1:
    case 0xD2:
    case 0xD3:
      if (vic_.Write(addr & 0x3F, value, now)) deadline = 0;
      break;
    case 0xD4:
    case 0xD5:
    case 0xD6:
    case 0xD7:
      // The first chip answers at every address of the four pages that no other chip holds.
      SidWrite(ExtraSid(addr), addr, value);
      break;
    case 0xDC:
    case 0xDD: {
      // Timers, their control and the interrupt mask may move the next interrupt; ports do not.
      const unsigned reg = addr & 0x0F;
      (addr < 0xDD00 ? cia1_ : cia2_).Write(reg, value, now);
      if (reg >= kTimerALo && reg != kSerial && !(reg >= kTodTenths && reg <= kTodHours)) {
        deadline = 0;
      }
      break;
    }
    case 0xDE:
    case 0xDF:
      // No expansion port, but a chip that the header places here.
      if (const int chip = ExtraSid(addr); chip != 0) SidWrite(chip, addr, value);
      break;
    default:
      color_[addr & 0x3FF] = value & 0x0F;
      break;
  }
}

void RealTimeModel::HighWrite(u16 addr, u8 value, u64 now) {
  if (addr < kKernalStart) {
    if (io_visible_) {
      IoWrite(addr, value, now);
    } else {
      mem_[addr] = value;
    }
  } else if (kernal_visible_) {
    under_kernal_[addr - kKernalStart] = value;  // writes reach the RAM under the ROM
  } else {
    mem_[addr] = value;
    ram_written_ |= std::uint32_t{1} << ((addr - kKernalStart) >> 8);
  }
}

SidRegisters RealTimeModel::sid(int chip) const {
  return ReadSidRegisters(sids_[static_cast<std::size_t>(chip)].data());
}

u64 RealTimeModel::NextEvent() const {
  // The CPU can take an interrupt kInterruptDelay cycles after its line goes low: a line that
  // goes low later, or one that is low and still in its delay.
  u64 next = std::min({cia1_.NextEvent(), cia2_.NextEvent(), vic_.NextEvent(now_)});
  if (next != kNever) next += kInterruptDelay;
  for (const u64 since : {irq_since_, nmi_edge_at_}) {
    if (since != kNever && since + kInterruptDelay > now_) {
      next = std::min(next, since + kInterruptDelay);
    }
  }
  if (poll_next_) next = std::min(next, now_ + 1);
  return next;
}

void RealTimeModel::Start(u8 subtune, bool cia_timed) {
  Cpu6502& c = *cpu_;
  drive_ = (tune_.rsid || tune_.play == 0) ? Drive::kOwnInterrupt
           : cia_timed                     ? Drive::kCiaTimer
                                           : Drive::kRaster;
  play_ = tune_.play;

  // CIA 1 timer A as the KERNAL leaves it: 60 Hz, continuous, its interrupt enabled, unless
  // our driver plays the tune from the raster.
  cia1_.Write(kTimerALo, static_cast<u8>(timing_.kernal_timer_a), 0);
  cia1_.Write(kTimerAHi, static_cast<u8>(timing_.kernal_timer_a >> 8), 0);
  cia1_.Write(kControlA, 0x01 | kForceLoad, 0);
  if (drive_ != Drive::kRaster) cia1_.Write(kIcr, 0x81, 0);
  if (drive_ == Drive::kRaster) {
    vic_.Write(kControl1, 0x1B, 0);
    vic_.Write(kRaster, 0x00, 0);
    vic_.Write(kIrqMask, 0x01, 0);
  } else if (tune_.rsid) {
    // The raster interrupt set to line $137 but not enabled, as an RSID expects.
    vic_.Write(kControl1, 0x9B, 0);
    vic_.Write(kRaster, 0x37, 0);
  } else {
    vic_.Write(kControl1, 0x1B, 0);  // as the KERNAL leaves it
  }

  // Init is called as a subroutine that returns into our idle loop.
  const u16 ret = kIdle - 1;
  c.mem[0x01FF] = static_cast<u8>(ret >> 8);
  c.mem[0x01FE] = static_cast<u8>(ret);
  c.sp = 0xFD;
  c.pc = tune_.init_address();
  c.a = subtune;
  c.x = c.y = 0;
  // A PSID's init runs with interrupts off; an RSID starts as a program started from BASIC.
  c.p = tune_.rsid ? 0 : kFlagI;
  if (!tune_.rsid) {
    mem_[1] = BankFor(c.pc);
    PortWritten(1);
  }
  now_ = 0;
  // Under our driver, a BRK that reaches the KERNAL's default BRK handler stops the dump; a
  // tune that loads its own vector there handles its BRKs itself.
  if (drive_ != Drive::kOwnInterrupt && mem_[0x0316] == 0x66 && mem_[0x0317] == 0xFE) {
    mem_[0x0316] = static_cast<u8>(kBrkTrap);
    mem_[0x0317] = static_cast<u8>(kBrkTrap >> 8);
  }

  if (drive_ == Drive::kOwnInterrupt) return;  // the frames start at once
  RunTo(init_cycle_limit);
  if (c.pc != kIdle) {  // init did not return in time (a JAM has thrown in RunTo)
    init_limited_ = true;
    c.pc = kIdle;
    c.sp = 0xFF;
  }
  // Our driver sets $01 back and lets the interrupts in; the frames start with the next one.
  mem_[1] = 0x37;
  PortWritten(1);
  c.p &= static_cast<u8>(~kFlagI);
  // The first table line's end at or after init's return.
  table_line_ = (now_ * timing_.table_lines + timing_.table_cycles - 1) / timing_.table_cycles;
  frame_end_ = timing_.TableEdge(table_line_);
}

bool RealTimeModel::SelfLoop() const {
  const Cpu6502& c = *cpu_;
  const u8 op = c.mem[c.pc];
  if (c.pc >= 0xFFFD) return false;
  if (op == 0x4C) return (c.mem[c.pc + 1] | c.mem[c.pc + 2] << 8) == c.pc;
  if ((op & 0x1F) != 0x10 || c.mem[c.pc + 1] != 0xFE) return false;
  // A branch to itself: it loops for ever when its condition holds.
  static constexpr u8 kFlagOf[4] = {kFlagN, kFlagV, kFlagC, kFlagZ};
  const bool set = (c.p & kFlagOf[op >> 6]) != 0;
  return set == ((op & 0x20) != 0);
}

void RealTimeModel::DriverCall() {
  Cpu6502& c = *cpu_;
  // Only our own source calls the play routine, and the driver acknowledges it once the play
  // routine has returned, as libsidplayfp's PSID driver does (DEC $D019, LDA $DC0D after the
  // call): an underflow or a raster line that comes while a long play routine still runs is
  // lost with it. Any other source is acknowledged at once.
  const bool play =
      drive_ == Drive::kRaster ? (vic_.Read(kIrqFlags, now_) & 0x01) != 0 : cia1_.Interrupt(now_);
  if (!play) {
    Acknowledge();
    return;
  }
  // The interrupt's own pushes, then a call of the play routine that returns to our driver.
  c.Push(static_cast<u8>(c.pc >> 8));
  c.Push(static_cast<u8>(c.pc));
  c.Push(static_cast<u8>((c.p & ~kFlagB) | kFlagU));
  c.Push(port_data_);  // our driver keeps the bank it restores on the stack
  const u16 ret = kDriverReturn - 1;
  c.Push(static_cast<u8>(ret >> 8));
  c.Push(static_cast<u8>(ret));
  c.p |= kFlagI;
  c.pc = play_;
  c.a = c.x = c.y = 0;
  mem_[1] = BankFor(play_);
  PortWritten(1);
  if (in_driver_ == 0) call_start_ = now_;
  ++in_driver_;
  now_ += kDriverEntryCycles;
  frame_used_ += kDriverEntryCycles;
}

void RealTimeModel::DriverReturn() {
  Cpu6502& c = *cpu_;
  mem_[1] = c.Pull();
  PortWritten(1);
  const u8 p = c.Pull();
  c.p = static_cast<u8>((p & ~(kFlagB | kFlagU)) | (c.p & (kFlagB | kFlagU)));
  const u8 lo = c.Pull();
  const u8 hi = c.Pull();
  c.pc = static_cast<u16>(lo | hi << 8);
  --in_driver_;
  now_ += kDriverAcknowledgeCycles;
  Acknowledge();
  now_ += kDriverExitCycles;
  frame_used_ += kDriverAcknowledgeCycles + kDriverExitCycles;
}

void RealTimeModel::Acknowledge() {
  vic_.Write(kIrqFlags, 0x0F, now_);
  cia1_.Read(kIcr, now_);
  irq_since_ = kNever;
  deadline = 0;
}

inline void RealTimeModel::LatchNmi(u64 now) {
  const u64 since = cia2_.LineSince(now);
  if (since != kNever && since != nmi_low_since_) nmi_edge_at_ = since;
  nmi_low_since_ = since;
}

bool RealTimeModel::NmiTakesSequence(u64 end) {
  LatchNmi(end - 4);
  if (nmi_edge_at_ == kNever || nmi_edge_at_ + 4 > end) return false;
  nmi_edge_at_ = kNever;
  return true;
}

std::uint16_t RealTimeBus::brk_vector(std::uint64_t end) {
  sequence_end_ = end;
  return machine().NmiTakesSequence(end) ? 0xFFFA : cpu_detail::kIrqVector;
}

void RealTimeModel::CheckInterrupts() {
  Cpu6502& c = *cpu_;
  // NMI on a falling edge of CIA 2's output, latched when it comes (every time it goes low);
  // IRQ while CIA 1's or the VIC's is low.
  LatchNmi(now_);
  irq_since_ = std::min(cia1_.LineSince(now_), vic_.LineSince(now_));
  // The CPU samples the lines in the next-to-last cycle of an instruction: an interrupt is
  // taken once its line has been low kInterruptDelay cycles at an instruction's end, one cycle
  // more after a taken branch within its page, with I as the instruction sampled it, and not at
  // the end of an interrupt sequence (the handler's first instruction samples again).
  const bool samples = sequence_end_ != now_;
  const u64 delay = kInterruptDelay + (branch_end_ == now_ ? 1 : 0);
  const bool i_sampled = i_late_at_ == now_ ? i_was_set_ : (c.p & kFlagI) != 0;
  const bool nmi = samples && nmi_edge_at_ != kNever && nmi_edge_at_ + delay <= now_;
  const bool irq = samples && irq_since_ != kNever && irq_since_ + delay <= now_ && !i_sampled;
  const auto own_interrupt = [&] {
    if (!interrupted_ || c.sp >= interrupt_sp_) {
      interrupted_ = true;
      interrupt_sp_ = c.sp;
    }
  };
  // The sequence's seven cycles: two reads, the three pushes, the vector's two bytes.
  const auto sequence = [&](u16 vector) {
    const u64 start = now_;
    now_ = c.Interrupt(bus(), vector, now_);
    const u64 bad = vic_.NextBadLine(start, bad_line_done_);
    if (bad < now_) {
      bad_line_done_ = bad;
      now_ = StalledEnd(start, kSequenceCycles, kSequenceWrites, bad);
    }
    sequence_end_ = now_;
    frame_used_ += static_cast<std::uint32_t>(now_ - start);
  };
  if (nmi) {
    nmi_edge_at_ = kNever;
    own_interrupt();
    sequence(0xFFFA);
  } else if (irq) {
    if (drive_ == Drive::kOwnInterrupt) {
      own_interrupt();
      // An NMI that comes early in the sequence takes it over: the NMI's handler runs.
      sequence(NmiTakesSequence(now_ + kSequenceCycles) ? 0xFFFA : 0xFFFE);
    } else {
      DriverCall();
    }
  }
  // An interrupt due that this instruction end did not take is looked for again after the
  // next instruction.
  poll_next_ = (nmi_edge_at_ != kNever && nmi_edge_at_ + kInterruptDelay <= now_) ||
               (irq_since_ != kNever && irq_since_ + kInterruptDelay <= now_ && !(c.p & kFlagI));
}

u64 RealTimeModel::StalledEnd(u64 start, unsigned length, Cycles writes, u64 stop) {
  // The CPU starts within the stolen cycles: it waits for their end.
  if (stop < start) return stop + kBadLineCycles + length;
  // It stops at its first read from the stop cycle on and goes on when the VIC is done; writes
  // before that read go out in their time.
  unsigned halt = static_cast<unsigned>(stop - start);
  while (halt >= writes.from && halt < writes.to) ++halt;
  if (halt >= length) return stop + kBadLineCycles;  // ends in time; the next fetch waits
  return stop + kBadLineCycles + (length - halt);
}

void RealTimeModel::IdleTo(u64 next) {
  // The loop instruction under way at a bad line's stop cycle ends the stolen cycles later,
  // so after a bad line the loop's ends fall 43 cycles on, not a multiple of 3.
  while (now_ < next) {
    const u64 target = now_ + (next - now_ + 2) / 3 * 3;
    const u64 bad = vic_.NextBadLine(now_, bad_line_done_);
    if (bad >= target) {
      now_ = target;
      return;
    }
    bad_line_done_ = bad;
    now_ = bad < now_ ? bad + kBadLineCycles : now_ + (bad - now_) / 3 * 3 + 3 + kBadLineCycles;
  }
}

void RealTimeModel::RunTo(u64 end) {
  Cpu6502& c = *cpu_;
  // The host may have written the RAM itself since the last run.
  ram_written_ = ~std::uint32_t{0};
  // A PSID's init under our driver: the run ends where init returns.
  const bool until_init_returns =
      c.pc != kIdle && drive_ != Drive::kOwnInterrupt && in_driver_ == 0 && frame_end_ == 0;
  while (now_ < end) {
    CheckInterrupts();
    if (until_init_returns && c.pc == kIdle) return;
    const u64 next = std::min(end, NextEvent());
    if (c.pc == kIdle) init_returned_ = true;
    if (c.pc == kIdle || SelfLoop()) {
      // Nothing but an interrupt can change anything before the next event. The loop is one
      // 3-cycle instruction of reads (a JMP or a taken branch to itself): on to the first of
      // its ends at or after the event, each bad line on the way holding the one under way.
      IdleTo(next);
      if (c.pc != kIdle && c.mem[c.pc] != 0x4C) branch_end_ = now_;  // a branch to itself
      if (c.pc == kIdle && drive_ == Drive::kOwnInterrupt && !tune_.rsid) {
        c.p &= static_cast<u8>(~kFlagI);  // a PSID's init returned: interrupts on
      }
      continue;
    }
    // A bad line holds the CPU: from its stop cycle, or from now when the CPU starts within
    // its stolen cycles, to their end.
    const u64 bad = vic_.NextBadLine(now_, bad_line_done_);
    if (bad <= now_) {
      bad_line_done_ = bad;
      const u64 resume = bad + kBadLineCycles;
      frame_used_ += static_cast<std::uint32_t>(resume - now_);
      now_ = resume;
      continue;
    }
    const u64 before = now_;
    if (bad - now_ > kLongestInstruction) {
      // No instruction that starts before this deadline reaches the stop cycle.
      deadline = std::min(next, bad - kLongestInstruction);
      now_ = c.RunUntil(bus(), now_);
    } else {
      // The instructions that may reach the stop cycle run one at a time: where the CPU stops
      // in the one under way at the stop depends on which of its cycles are reads.
      stall_at_ = bad;
      for (;;) {
        const u64 start = now_;
        const u8 op = c.mem[c.pc];
        deadline = now_ + 1;
        write_in_stall_ = kNever;
        now_ = c.RunUntil(bus(), now_);
        if (now_ > bad && !c.jammed()) {
          bad_line_done_ = bad;
          const u64 nominal = now_;
          now_ = StalledEnd(start, static_cast<unsigned>(now_ - start), kWriteCycles[op], bad);
          // What the instruction did at its end, it did at its new end.
          for (u64* at : {&branch_end_, &i_late_at_, &sequence_end_}) {
            if (*at == nominal) *at = now_;
          }
          break;
        }
        // On to the next instruction unless the stop or the event is reached, nothing ran (a
        // trap), the CPU jammed, or the instruction changed I or asked for the interrupts to be
        // looked at.
        if (now_ >= bad || now_ >= next || now_ == start || c.jammed() || deadline != start + 1 ||
            i_late_at_ == now_ || ((c.pc >> 8) == trap_page && trap(c.pc))) {
          break;
        }
      }
      stall_at_ = kNever;
    }
    frame_used_ += static_cast<std::uint32_t>(now_ - before);
    if (c.jammed()) {
      Fault(msg::kJamInInit, msg::kJamInPlay, OpcodeAt(c.mem[c.pc], c.pc),
            until_init_returns || InInit());
    }
    if (c.pc == kBrkTrap) {
      // The stack holds Y, X and A of the entry, then P and the pc pushed by the BRK: its
      // address plus 2.
      const auto at = [&](unsigned above) { return c.mem[0x100 | ((c.sp + above) & 0xFF)]; };
      const unsigned brk = ((at(5) | at(6) << 8) - 2u) & 0xFFFF;
      if (!until_init_returns) {
        brk_in_play_ = brk;
        return;
      }
      char text[8];
      std::snprintf(text, sizeof text, "$%04X", brk);
      Fault(msg::kBrkInInit, msg::kBrkInPlay, text, true);
    }
    if (c.pc == kDriverReturn && in_driver_ > 0) DriverReturn();
    if (IsHostCall(c.pc)) return;
  }
}

bool RealTimeModel::InInit() const {
  // Init of a tune that starts at once: from the start until it returns, outside the
  // interrupts that its handlers take meanwhile.
  return drive_ == Drive::kOwnInterrupt && !init_returned_ &&
         !(interrupted_ && cpu_->sp < interrupt_sp_);
}

void RealTimeModel::Fault(std::string_view what_in_init, std::string_view what_in_play,
                          const std::string& detail, bool in_init) const {
  throw Error(std::string(in_init ? what_in_init : what_in_play) + detail);
}

void RealTimeModel::RunFrame() {
  frame_used_ = 0;
  frame_end_ = timing_.TableEdge(++table_line_);
  RunTo(frame_end_);
  if (brk_in_play_ != kNoBrk) return;
  if (in_driver_ > 0 && now_ - call_start_ > timing_.TableEdge(kStuckPlayFrames)) {
    char text[80];
    std::snprintf(text, sizeof text, "$%04X has not returned for %u frames (pc $%04X)",
                  unsigned{play_}, unsigned{kStuckPlayFrames}, unsigned{cpu_->pc});
    throw Error(std::string(msg::kPlayNotReturned) + text);
  }
}

}  // namespace siddump
