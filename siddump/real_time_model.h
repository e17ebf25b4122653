// SPDX-License-Identifier: MIT
// A PAL or NTSC C64 in real time, as far as a tune can tell: the 6502 with IRQ and NMI taken where
// the 6510 takes them, CIA 1 and CIA 2 (cia.h), the VIC-II as a clock with its raster interrupt and
// bad lines (vic.h), the SID's registers, 64 KB of RAM with the $01 port's banking and a
// small KERNAL stand-in of our own (memory_map.h: interrupt entry and exit, the RAM vectors
// $0314/$0316/$0318, the hardware vectors), no ROM image. This model wires the chips to the
// CPU: their interrupt outputs to its IRQ and NMI inputs, their registers into its memory.
//
//   siddump::RealTimeModel c64(tune);
//   c64.Start(subtune, song_is_cia_timed);        // the environment the tune's header asks for
//   for (each frame) {
//     c64.RunFrame();                               // a table line; throws Error on a JAM
//     table.Frame(c64.sid(), c64.frame_cycles());
//   }
#ifndef SIDDUMP_REAL_TIME_MODEL_H_
#define SIDDUMP_REAL_TIME_MODEL_H_

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "siddump/cia.h"
#include "siddump/cpu/cpu6502.h"
#include "siddump/gate_watch.h"
#include "siddump/memory_map.h"
#include "siddump/sid_registers.h"
#include "siddump/tune.h"
#include "siddump/vic.h"

namespace siddump {

// The C64 that a tune runs on: an NTSC C64 for a tune whose header names NTSC alone as its
// clock, a PAL C64 for every other, so that it plays at the speed it was written for.
struct C64Timing {
  std::string_view name;  // "PAL", "NTSC"
  std::uint32_t clock_hz;
  VideoTiming video;
  std::uint16_t kernal_timer_a;  // CIA 1 timer A as the KERNAL sets it: 60 interrupts a second
  std::uint8_t pal_flag;         // $02A6 as the KERNAL leaves it
  // Table line k ends at cycle k * table_cycles / table_lines: a PAL C64's video frame
  // (19,656 cycles, the long-standing table's frame), or a 50th of a second of the NTSC C64's
  // clock, so that the table keeps its 50 lines to a second of the tune's time while the
  // machine's frames come 60 times a second.
  std::uint64_t table_cycles;
  std::uint32_t table_lines;
  std::uint64_t TableEdge(std::uint64_t line) const { return line * table_cycles / table_lines; }
};
inline constexpr C64Timing kPalC64{"PAL", 985'248, kPalVideo, 0x4025, 1, kFrameCycles, 1};
inline constexpr C64Timing kNtscC64{"NTSC", 1'022'727, kNtscVideo, 0x4295, 0, 1'022'727, 50};
const C64Timing& C64For(const Tune& tune);

// The 6510 takes an interrupt only at the end of an instruction, and only if the line was low
// in the instruction's next-to-last cycle, where it samples it. An interrupt therefore follows
// the first instruction that ends at least this many cycles after the line went low.
inline constexpr std::uint64_t kInterruptDelay = 2;

class RealTimeModel;

// The CPU's host on the real-time C64 (cpu_detail::TimedCpuHost): the accesses, traps and
// deadline that the CPU's run loop calls. RealTimeModel derives from it privately and hands it
// only to its own CPU, so that the model's public face is what its callers use.
class RealTimeBus {
 public:
  static constexpr bool kDoubleWrite = true;
  static constexpr bool kPlainReads = false;
  static constexpr bool kPlainWrites = false;
  static constexpr bool kSelfLoops = true;
  void self_loop() { deadline = 0; }
  // The CPU names the cycle at the end of the instruction; its data access takes the last
  // cycle (a read-modify-write's writes the last two), which is what the chips see.
  std::uint8_t read(std::uint16_t addr, std::uint64_t now);
  void write(std::uint16_t addr, std::uint8_t value, std::uint64_t now);
  void i_cleared();
  static constexpr bool kInterruptTiming = true;
  void branch_in_page(std::uint64_t end) { branch_end_ = end; }
  void i_late(bool was_set, std::uint64_t end);
  std::uint16_t brk_vector(std::uint64_t end);
  bool trap(std::uint16_t pc) const;
  std::uint64_t deadline = 0;
  static constexpr unsigned trap_page = 0xDF;

 protected:
  // Where the last instruction moved the cycle in which the lines are sampled (see
  // cpu_detail::TimesInterrupts): each holds the end cycle of the instruction that did.
  std::uint64_t branch_end_ = kNever;  // a taken branch within its page
  std::uint64_t i_late_at_ = kNever;   // CLI, SEI or PLP, which sampled with I as i_was_set_
  bool i_was_set_ = false;
  std::uint64_t sequence_end_ = kNever;  // an interrupt sequence (BRK, IRQ, NMI)
  // The cycle at which a bad line stops the CPU while the run is under way (kNever when none
  // falls in it), and the last write that went out in its time at or after that cycle.
  std::uint64_t stall_at_ = kNever;
  std::uint64_t write_in_stall_ = kNever;
  // The cycle in which the access that the CPU names for cycle `at` reaches the bus. The CPU
  // stops at its first read from the bad line's stop cycle on and goes on when the VIC is
  // done, so a read from then on comes kBadLineCycles later; writes go on (up to the three in a
  // row that an instruction has) until the first read, so a write at the stop cycle, or right
  // after such a write, is in time.
  std::uint64_t AccessCycle(std::uint64_t at, bool write) {
    if (at < stall_at_) return at;
    if (write && (at == stall_at_ || write_in_stall_ + 1 == at)) {
      write_in_stall_ = at;
      return at;
    }
    return at + kBadLineCycles;
  }

 private:
  RealTimeModel& machine();
  const RealTimeModel& machine() const;
};

class RealTimeModel : private RealTimeBus {
 public:
  explicit RealTimeModel(const Tune& tune);

  // The cycles of an instruction (offsets from its first) in which it writes, [from, to).
  struct Cycles {
    unsigned from = 0, to = 0;
  };

  // What drives the tune.
  enum class Drive {
    kRaster,        // PSID, VBI speed: its play routine from a raster interrupt once a frame
    kCiaTimer,      // PSID, CIA speed: its play routine on every CIA 1 timer A underflow
    kOwnInterrupt,  // play address 0 and RSID: the tune's own handlers through the vectors
  };

  // Sets up the machine as the tune's header asks and calls its init routine with `subtune` in
  // A. A PSID's init runs with interrupts off until it returns (or until `init_cycle_limit`,
  // when the return is forced and init_limited() becomes true); the frames start after it.
  // Other tunes start running at cycle 0 and their init may never return.
  void Start(std::uint8_t subtune, bool cia_timed);
  Drive drive() const { return drive_; }
  const C64Timing& timing() const { return timing_; }
  bool init_limited() const { return init_limited_; }

  // Runs to the end of the next frame. Throws Error on a JAM opcode, and on a BRK in a PSID's
  // init. A BRK in a PSID's play routine ends the run there: brk_in_play() then gives its
  // address, else kNoBrk.
  void RunFrame();
  static constexpr std::uint32_t kNoBrk = 0x10000;
  std::uint32_t brk_in_play() const { return brk_in_play_; }

  // The registers of SID chip `chip` (0 for the one at $D400, 1 and 2 for the chips that the
  // header adds) as last written, at the end of the frame.
  SidRegisters sid(int chip = 0) const;
  // Cycles in the frame that the CPU spent outside the idle loop: the tune's code, the
  // interrupt entries and our stand-in's handlers.
  std::uint32_t frame_cycles() const { return frame_used_; }
  // When set, every write to a SID chip's registers is reported here at the chip's own
  // address (the first chip's mirrors at $D400-$D41F), so that a gate switched on and off again
  // within one frame is seen; the watch picks its chip by address.
  GateWatch* gate_watch = nullptr;

  Cpu6502& cpu() { return *cpu_; }
  std::uint64_t now() const { return now_; }
  std::uint64_t init_cycle_limit = 5'000'000;

  // For tests: run to the given cycle (interrupts and idle as in RunFrame). Returns early
  // where pc reaches a host call.
  void RunTo(std::uint64_t end);

  // For a host that runs whole C64 programs on the machine (a test bench): bytes of its own
  // over the KERNAL stand-in, kept there across banking. Its routines may jump to the host
  // calls, kHostCall to kHostCall + 15, where RunTo stops with pc on the call's address: the
  // host acts for the routine and moves pc on (Cpu6502::Pull to return, say).
  void PatchKernal(std::uint16_t address, std::span<const std::uint8_t> bytes);
  static constexpr std::uint16_t kHostCall = 0xDF40;
  static constexpr bool IsHostCall(std::uint16_t pc) { return (pc & 0xFFF0) == kHostCall; }

 private:
  friend class RealTimeBus;
  // The idle loop's address, and where a play call of our PSID driver returns to. Both lie in
  // the I/O expansion page, where no tune keeps code; the machine recognises them by address.
  static constexpr std::uint16_t kIdle = 0xDF00;
  static constexpr std::uint16_t kDriverReturn = 0xDF10;
  // Where the KERNAL's BRK vector $0316 points while our driver plays a PSID: a BRK in its
  // init or play routine is a fault, which the machine reports with the BRK's address.
  static constexpr std::uint16_t kBrkTrap = 0xDF20;
  // A play call of our driver that has run this long has missed its next call by frames: the
  // routine does not return (JMP *, a JSR to itself), and the dump ends with an error.
  static constexpr std::uint32_t kStuckPlayFrames = 10;
  // The cycles of a PSID driver's path as libsidplayfp's driver takes it through the KERNAL's
  // interrupt entry: the interrupt sequence (7), the entry at $FF48 to JMP ($0314) (29), the
  // driver's handler up to the play routine's first instruction (26); after the play routine's
  // RTS, its $01 restored and DEC $D019 to the read of $DC0D (16), and on to its RTI (23).
  static constexpr std::uint32_t kDriverEntryCycles = 7 + 29 + 26;
  static constexpr std::uint32_t kDriverAcknowledgeCycles = 16;
  static constexpr std::uint32_t kDriverExitCycles = 23;

  RealTimeBus& bus() { return *this; }
  std::uint8_t IoRead(std::uint16_t addr, std::uint64_t now);
  void HighWrite(std::uint16_t addr, std::uint8_t value, std::uint64_t now);
  void IoWrite(std::uint16_t addr, std::uint8_t value, std::uint64_t now);
  // After a write to the 6510's port, $00 (reg 0) or $01 (reg 1): the banking, and $01's
  // value for reading.
  void PortWritten(unsigned reg);
  // 1 or 2 when `addr` lies in the registers of the header's second or third chip, else 0.
  int ExtraSid(std::uint16_t addr) const;
  void SidWrite(int chip, std::uint16_t addr, std::uint8_t value);
  void CheckInterrupts();
  // Latches a falling edge of CIA 2's output that came by `now` (the CPU's NMI input latches
  // the edge, whatever the chip does after it).
  void LatchNmi(std::uint64_t now);
  // Takes over an interrupt sequence ending at `end` with an NMI whose edge came at least 4
  // cycles before its end (before its vector fetch): true, and the NMI is taken.
  bool NmiTakesSequence(std::uint64_t end);
  void DriverCall();
  void DriverReturn();
  // Our driver's acknowledgement of the raster and CIA 1 interrupts.
  void Acknowledge();
  bool SelfLoop() const;
  bool InInit() const;
  [[noreturn]] void Fault(std::string_view what_in_init, std::string_view what_in_play,
                          const std::string& detail, bool in_init) const;
  std::uint64_t NextEvent() const;
  static constexpr unsigned kLongestInstruction = 8;
  static constexpr unsigned kSequenceCycles = 7;  // of an interrupt
  static constexpr Cycles kSequenceWrites = {2, 5};
  // Where an instruction or interrupt sequence of `length` cycles from `start`, which writes
  // in `writes`, ends when a bad line stops the CPU at `stop` within it.
  static std::uint64_t StalledEnd(std::uint64_t start, unsigned length, Cycles writes,
                                  std::uint64_t stop);
  // The idle loop (or a loop to itself) up to the first of its ends at or after `next`.
  void IdleTo(std::uint64_t next);

  const Tune& tune_;
  const C64Timing& timing_;
  std::unique_ptr<Cpu6502> cpu_;
  std::array<std::uint8_t, 65536>& mem_;  // the CPU's view: RAM, the stand-in where visible
  std::array<std::uint8_t, 0x2000> under_kernal_{};  // RAM at $E000-$FFFF while hidden
  // The pages of that RAM (a bit each) that may have been written in mem_ since it was last
  // copied to under_kernal_: a PSID driver that plays a routine under the KERNAL banks it out
  // and in again around every call, and the tune writes few of its pages, if any.
  static constexpr std::size_t kKernalPages = 0x20;
  std::uint32_t ram_written_ = ~std::uint32_t{0};
  std::array<std::uint8_t, 0x2000> kernal_;  // the stand-in, with a host's patches
  std::array<std::array<std::uint8_t, 0x20>, tovarel::kMaxSidChips> sids_{};
  std::array<std::uint8_t, 0x400> color_{};
  Cia cia1_, cia2_;
  Vic vic_;
  bool extra_sids_ = false;  // the header declares a second or third SID
  bool kernal_visible_ = false;
  std::uint8_t port_data_ = 0x37;    // $01 as last written
  std::uint8_t port_levels_ = 0x37;  // the port's pins as last driven
  // $00 and what $01 reads, as PortWritten last found them ($00 starts as no value it can
  // hold, so that the first call works the port out).
  unsigned port_ddr_ = 0x100;
  std::uint8_t port_pins_ = 0;
  bool io_visible_ = false;
  std::uint64_t irq_since_ = kNever;      // the IRQ line is low since this cycle
  std::uint64_t nmi_low_since_ = kNever;  // CIA 2's output at the last look
  std::uint64_t nmi_edge_at_ = kNever;    // an NMI edge not yet taken
  bool poll_next_ = false;  // an interrupt is due, but this instruction end does not sample it
  Drive drive_ = Drive::kOwnInterrupt;
  std::uint16_t play_ = 0;
  int in_driver_ = 0;             // nested play calls of our driver
  std::uint64_t call_start_ = 0;  // of the outermost play call under way
  bool init_returned_ = false;    // init has returned into the idle loop
  // An interrupt taken by the tune's own handlers is under way while SP is below
  // interrupt_sp_, the SP before its pushes.
  bool interrupted_ = false;
  std::uint8_t interrupt_sp_ = 0;
  bool init_limited_ = false;
  std::uint32_t brk_in_play_ = kNoBrk;
  std::uint64_t now_ = 0;
  std::uint64_t table_line_ = 0;  // the table line that ends at frame_end_
  std::uint64_t frame_end_ = 0;
  std::uint32_t frame_used_ = 0;
  std::uint64_t bad_line_done_ = 0;  // the stop cycle of the last bad line that held the CPU
};

inline RealTimeModel& RealTimeBus::machine() { return static_cast<RealTimeModel&>(*this); }
inline const RealTimeModel& RealTimeBus::machine() const {
  return static_cast<const RealTimeModel&>(*this);
}

inline std::uint8_t RealTimeBus::read(std::uint16_t addr, std::uint64_t now) {
  RealTimeModel& m = machine();
  if ((addr >> 12) == 0xD && m.io_visible_) return m.IoRead(addr, AccessCycle(now - 1, false));
  return m.mem_[addr];
}

inline void RealTimeBus::write(std::uint16_t addr, std::uint8_t value, std::uint64_t now) {
  RealTimeModel& m = machine();
  if (addr >= 0xD000) {
    // The SID's and the VIC's registers take the most writes of all I/O (sample players write
    // the SID's in a loop, sprite multiplexers the VIC's), so they go to their chips here
    // without the I/O dispatch.
    if (addr < 0xD800 && m.io_visible_) {
      if (addr < 0xD400) {
        if (m.vic_.Write(addr & 0x3F, value, AccessCycle(now - 1, true))) deadline = 0;
        return;
      }
      if (!m.extra_sids_ && m.gate_watch == nullptr) {
        m.sids_[0][addr & 0x1F] = value;
        return;
      }
    }
    m.HighWrite(addr, value, AccessCycle(now - 1, true));
  } else {
    m.mem_[addr] = value;
    if (addr < 2) m.PortWritten(addr);
  }
}

inline void RealTimeBus::i_cleared() {
  if (machine().irq_since_ != kNever) deadline = 0;
}

inline void RealTimeBus::i_late(bool was_set, std::uint64_t end) {
  i_late_at_ = end;
  i_was_set_ = was_set;
  // An IRQ held off by I is taken after the instruction that follows a CLI: the run stops
  // there to look.
  if (was_set && machine().irq_since_ != kNever) deadline = std::min(deadline, end + 1);
}

inline bool RealTimeBus::trap(std::uint16_t pc) const {
  const RealTimeModel& m = machine();
  return pc == RealTimeModel::kIdle || (pc == RealTimeModel::kDriverReturn && m.in_driver_ > 0) ||
         pc == RealTimeModel::kBrkTrap || RealTimeModel::IsHostCall(pc);
}

}  // namespace siddump

#endif  // SIDDUMP_REAL_TIME_MODEL_H_
