// SPDX-License-Identifier: MIT
// One 6526 CIA as the real-time C64 needs it: the two timers, the interrupt control register
// and the interrupt output, cycle for cycle; the ports and the time of day answer plausibly.
//
//   siddump::Cia cia;
//   cia.Write(0x04, 100, now);            // timer A latch, low byte
//   cia.Write(0x0E, 0x11, now);           // start with a force load
//   if (cia.Interrupt(later)) cia.Read(0x0D, later);  // acknowledge
//
// Time is the C64's cycle count; every access names the cycle of its bus access, and the chip
// catches up from its last access. It does so cycle by cycle only where something is under
// way (a start, stop or load passing through the chip's delays, an underflow and its reload,
// an interrupt on its way to the output); a timer that simply counts is moved on by
// arithmetic, so a timer costs next to nothing between its underflows.
//
// The chip's delays, as they are in the 6526 (a write lands in the cycle of its bus access t):
// - a start counts from cycle t+3, a stop lets two more cycles count (t+1, t+2);
// - a force load (or the high latch byte written to a stopped timer) loads the counter in
//   cycle t+2, and the counter does not count in the cycle after a load;
// - a running timer counts down to 0 and, with the next count, underflows: it reloads the
//   latch in that same cycle, so it never reads 0 while it runs (latch + 1 cycles a period);
//   a timer stopped on 0 reads 0 and underflows with its first count once started again;
// - a latch byte written in the cycle of a load is loaded too;
// - timer B counting timer A's underflows counts down two cycles after each; standing at 0,
//   it underflows one cycle after the next;
// - with bit 1 of its control register, a timer's output replaces port B's bit 6 (A) or 7 (B):
//   a pulse in the cycle of each underflow, or (bit 2) a level that each underflow toggles and
//   a start sets;
// - the interrupt output goes low one cycle after the underflow (the 6526; the later 6526A
//   has no such delay), two after a mask write that enables a source already flagged.
#ifndef SIDDUMP_CIA_H_
#define SIDDUMP_CIA_H_

#include <array>
#include <cstdint>
#include <limits>

namespace siddump {

inline constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

class Cia {
 public:
  // `cycles_per_tenth`: the machine's cycles in a tenth of a second, which the time of day
  // counts (it runs from the mains, 50 Hz or 60 Hz, divided to tenths).
  explicit Cia(std::uint32_t cycles_per_tenth = 98'525) : cycles_per_tenth_(cycles_per_tenth) {}
  std::uint8_t Read(unsigned reg, std::uint64_t now);  // reading the ICR ($0D) clears it
  void Write(unsigned reg, std::uint8_t value, std::uint64_t now);
  // The chip's interrupt output: on once a flagged source is enabled in the mask, and on until
  // the ICR is read (disabling the source again does not switch it off).
  bool Interrupt(std::uint64_t now) { return LineSince(now) != kNever; }
  // The cycle in which the output went on, when it is on at `now`; else kNever.
  std::uint64_t LineSince(std::uint64_t now) {
    // On until the ICR is read, and off before the next event that NextEvent found: the chip
    // need not catch up to say so.
    if (line_at_ != kNever) return line_at_ <= now ? line_at_ : kNever;
    if (next_event_ != kUnknown && now < next_event_) return kNever;
    Update(now);
    return line_at_ <= now ? line_at_ : kNever;
  }
  // The earliest cycle after the last access at which the output may switch on; kNever when
  // it is on already or no enabled source is running. It may be early (the output then is
  // found off there, and the next answer is later), never late.
  std::uint64_t NextEvent() const {
    if (next_event_ == kUnknown || (next_event_ != kNever && next_event_ <= last_)) {
      next_event_ = FindNextEvent();
    }
    return next_event_;
  }

  void Update(std::uint64_t now);

 private:
  // The stages of a timer's delays, as bits: a count passes through Count0-Count3 and
  // decrements the counter in Count3; Count2 marks a count due next cycle, with which a
  // counter at 0 underflows. A load passes Load0 and Load1 and loads in Load1. OneShot0 is
  // the one-shot bit on its way in.
  static constexpr std::uint8_t kCount0 = 0x01, kCount1 = 0x02, kCount2 = 0x04, kCount3 = 0x08;
  static constexpr std::uint8_t kLoad0 = 0x10, kLoad1 = 0x20, kOneShot0 = 0x40;
  struct Timer {
    std::uint16_t latch = 0xFFFF;
    std::uint16_t counter = 0xFFFF;
    std::uint8_t control = 0;             // bit 0 start, bit 3 one-shot, bits 5-6 input
    std::uint8_t delay = 0;               // the stages above, as they stand after the last cycle
    std::uint8_t feed = 0;                // what enters stage 0 every cycle: Count0 and OneShot0
    std::uint64_t loaded_at = kNever;     // the cycle of the last load from the latch
    std::uint64_t underflow_at = kNever;  // the cycle of the last underflow
    bool toggle = false;  // the output in toggle mode: flips with every underflow, on at a start
    // The timer's output on port B (PB6 for A, PB7 for B) in cycle `now`: a pulse in the cycle
    // of an underflow, or the toggle.
    bool Output(std::uint64_t now) const { return (control & 0x04) ? toggle : underflow_at == now; }
    // Cycle `now` of this timer: its count, underflow and load; returns the underflow.
    bool Tick(std::uint64_t now);
    // A latch byte written in cycle `now`: a load in the same cycle takes the new value.
    void LatchWritten(std::uint64_t now) {
      if (loaded_at == now) counter = latch;
    }
    // The delays at the end of the cycle: each stage moves on, the feed enters.
    void Shift();
    // Nothing under way but the plain count (counting or not): `n` cycles by arithmetic need
    // no look at the stages, as long as no underflow falls in them.
    bool Quiet() const {
      // The stages hold what the feed puts in, all four counts or none, and no load.
      const unsigned counts = (feed & kCount0) ? (kCount0 | kCount1 | kCount2 | kCount3) : 0u;
      return delay == (counts | (feed & kOneShot0));
    }
    std::uint64_t CyclesToUnderflow() const;  // from a quiet, counting state; kNever if stopped
    bool Counting() const { return (delay & kCount3) != 0; }
  };
  void Tick();  // one cycle of the chip, last_ + 1
  // The next two cycles as Tick would take them, for the common underflow of timer A; false
  // (and nothing done) where they need Tick.
  bool PeriodicUnderflow();
  void Feed(Timer& t, bool counts_cycles);

  std::uint32_t cycles_per_tenth_;
  Timer a_, b_;
  std::uint8_t flags_ = 0;  // ICR bits 0-4 as raised
  std::uint8_t mask_ = 0;
  std::uint64_t line_due_ = kNever;     // the output goes on in this cycle, once it comes
  std::uint64_t line_at_ = kNever;      // the output went on (ICR bit 7) in this cycle
  std::array<std::uint8_t, 4> port_{};  // PRA, PRB, DDRA, DDRB
  std::uint8_t serial_ = 0;
  std::uint64_t last_ = 0;
  // NextEvent's last answer: the chip runs on alone exactly as the answer's look ahead did, so
  // it holds until a write or an ICR read changes the course, or its cycle has passed.
  static constexpr std::uint64_t kUnknown = kNever - 1;
  mutable std::uint64_t next_event_ = kUnknown;
  std::uint64_t FindNextEvent() const;
  std::uint64_t RunAhead() const;  // FindNextEvent's answer from a copy of the chip
};

}  // namespace siddump

#endif  // SIDDUMP_CIA_H_
