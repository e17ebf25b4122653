// SPDX-License-Identifier: MIT
#include "siddump/cia.h"

#include <algorithm>

namespace siddump {

namespace {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u64 = std::uint64_t;

// Registers.
constexpr unsigned kTimerALo = 0x04, kTimerAHi = 0x05, kTimerBLo = 0x06, kTimerBHi = 0x07;
constexpr unsigned kTodTenths = 0x08, kSerial = 0x0C, kIcr = 0x0D;
constexpr unsigned kControlA = 0x0E, kControlB = 0x0F;
// Control register bits.
constexpr u8 kStart = 0x01, kOutputOn = 0x02, kOneShot = 0x08,
             kForceLoad = 0x10;   // force load: a strobe, reads 0
constexpr u8 kACountsCnt = 0x20;  // timer A counts CNT edges (none come: CNT is left high)
constexpr u8 kBInput = 0x60;      // timer B: 0 cycles, $20 CNT, $40 A's underflows, $60 both
constexpr u8 kBCountsA = 0x40;

u8 Bcd(unsigned v) { return static_cast<u8>((v / 10) << 4 | (v % 10)); }

}  // namespace

bool Cia::Timer::Tick(u64 now) {
  if (delay & kCount3) --counter;
  const bool underflow = counter == 0 && (delay & kCount2) != 0;
  if (underflow) {
    underflow_at = now;
    toggle = !toggle;
    if ((control & kOneShot) || (delay & kOneShot0)) {
      control &= static_cast<u8>(~kStart);
      feed &= static_cast<u8>(~kCount0);
      delay &= static_cast<u8>(~(kCount0 | kCount1 | kCount2));
    }
    delay |= kLoad1;
  }
  if (delay & kLoad1) {
    counter = latch;
    loaded_at = now;
    delay &= static_cast<u8>(~(kCount2 | kLoad1));
  }
  return underflow;
}

void Cia::Timer::Shift() {
  delay = static_cast<u8>(((delay & (kCount0 | kCount1 | kCount2)) << 1) |
                          ((delay & kLoad0) ? kLoad1 : 0) | feed);
}

void Cia::Feed(Timer& t, bool counts_cycles) {
  // The new input enters the delays as if it had been there for the cycle of the write and
  // the one before: a start counts from the third cycle after the write, a stop ends the
  // count two cycles after it.
  const bool counts = (t.control & kStart) && counts_cycles;
  if (counts) {
    t.feed |= kCount0;
    t.delay |= kCount0 | kCount1;
  } else {
    t.feed &= static_cast<u8>(~kCount0);
    t.delay &= static_cast<u8>(~(kCount0 | kCount1));
  }
  if (t.control & kOneShot) {
    t.feed |= kOneShot0;
    t.delay |= kOneShot0;
  } else {
    t.feed &= static_cast<u8>(~kOneShot0);
  }
}

void Cia::Tick() {
  const u64 now = ++last_;
  if (line_due_ == now) {
    line_at_ = now;
    line_due_ = kNever;
  }
  const bool a_underflow = a_.Tick(now);
  // Timer B counting A's underflows takes each as a count one stage on: it underflows in the
  // next cycle if it stands at 0, and else counts down in the one after.
  if (a_underflow && (b_.control & (kBCountsA | kStart)) == (kBCountsA | kStart)) {
    b_.delay |= kCount1;
  }
  const bool b_underflow = b_.Tick(now);
  if (a_underflow) flags_ |= 0x01;
  if (b_underflow) flags_ |= 0x02;
  if ((a_underflow || b_underflow) && (flags_ & mask_) && line_at_ == kNever &&
      line_due_ == kNever) {
    line_due_ = now + 1;
  }
  a_.Shift();
  b_.Shift();
}

void Cia::Update(u64 now) {
  while (last_ < now) {
    if (line_due_ != kNever || !a_.Quiet() || !b_.Quiet()) {
      Tick();
      continue;
    }
    // Only plain counts until the first underflow: as many cycles as keep every counting
    // counter above 0 at once. They, and timer A's underflows taken whole, leave both timers
    // quiet and counting as they were.
    const bool a_counts = a_.Counting(), b_counts = b_.Counting();
    for (;;) {
      u64 n = now - last_;
      if (a_counts) n = std::min<u64>(n, a_.counter > 0 ? a_.counter - 1u : 0u);
      if (b_counts) n = std::min<u64>(n, b_.counter > 0 ? b_.counter - 1u : 0u);
      if (n > 0) {
        if (a_counts) a_.counter = static_cast<u16>(a_.counter - n);
        if (b_counts) b_.counter = static_cast<u16>(b_.counter - n);
        last_ += n;
        if (last_ == now) return;
      }
      if (now - last_ < 2 || !PeriodicUnderflow()) break;
      if (last_ == now) return;
    }
    Tick();
  }
}

bool Cia::PeriodicUnderflow() {
  // Timer A at 1, counting cycles on and on, underflows in the next cycle: it reloads its
  // latch there, does not count in the cycle after, and counts as before from then on; its
  // interrupt, where enabled, goes on in that cycle after. Both cycles at once, as Tick would
  // take them, where nothing else happens in them: timer B neither counts A's underflows nor
  // reaches 0, and the latch is not 0 (a counter reloaded with 0 underflows again at once).
  const bool continuous = !(a_.control & kOneShot) && !(a_.delay & kOneShot0);
  const bool b_on_a = (b_.control & (kBCountsA | kStart)) == (kBCountsA | kStart);
  if (!a_.Counting() || a_.counter != 1 || !continuous || a_.latch == 0 || b_on_a ||
      (b_.Counting() && b_.counter < 3)) {
    return false;
  }
  const u64 underflow = last_ + 1;
  a_.underflow_at = a_.loaded_at = underflow;
  a_.toggle = !a_.toggle;
  a_.counter = a_.latch;
  flags_ |= 0x01;
  if ((flags_ & mask_) && line_at_ == kNever) line_at_ = underflow + 1;
  if (b_.Counting()) b_.counter = static_cast<u16>(b_.counter - 2);
  last_ = underflow + 1;
  return true;
}

u64 Cia::FindNextEvent() const {
  if (line_at_ != kNever) return line_at_ > last_ ? line_at_ : kNever;
  if (line_due_ != kNever) return line_due_;
  if ((mask_ & 0x03) == 0) return kNever;
  // Most often the enabled timers count cycles with nothing else under way: each underflows
  // when its counter has counted down, and the output goes on in the cycle after the first.
  // (A count from 0 is left to the cycle-by-cycle look.)
  const bool a_on = (mask_ & 0x01) != 0, b_on = (mask_ & 0x02) != 0;
  const bool b_on_a = (b_.control & (kBCountsA | kStart)) == (kBCountsA | kStart);
  if (!b_on_a && (!a_on || a_.Quiet()) && (!b_on || b_.Quiet())) {
    const bool a_counts = a_on && a_.Counting(), b_counts = b_on && b_.Counting();
    if (!(a_counts && a_.counter == 0) && !(b_counts && b_.counter == 0)) {
      return std::min(a_counts ? last_ + a_.counter + 1 : kNever,
                      b_counts ? last_ + b_.counter + 1 : kNever);
    }
  }
  return RunAhead();
}

u64 Cia::RunAhead() const {
  // A copy runs ahead to the output going on, a few underflows at most: a timer with its
  // flag enabled raises it with its first, and timer B counting A may need many of A's, where
  // the answer is an early one.
  Cia ahead = *this;
  const auto b_counts_a = [](const Cia& c) {
    return (c.b_.control & (kBCountsA | kStart)) == (kBCountsA | kStart);
  };
  for (int round = 0; round < 64; ++round) {
    const bool a_matters = (ahead.mask_ & 0x01) || ((ahead.mask_ & 0x02) && b_counts_a(ahead));
    const bool a_runs = a_matters && (!ahead.a_.Quiet() || ahead.a_.Counting());
    const bool b_runs = (ahead.mask_ & 0x02) && (!ahead.b_.Quiet() || ahead.b_.Counting());
    if (!a_runs && !b_runs) return kNever;
    // To just before the next underflow, then cycle by cycle past it.
    u64 n = 1;
    if (a_runs && ahead.a_.Counting()) n = std::max<u64>(n, ahead.a_.counter);
    if (b_runs && ahead.b_.Counting()) n = std::min<u64>(n == 1 ? kNever : n, ahead.b_.counter);
    if (n == kNever || n == 0) n = 1;
    ahead.Update(ahead.last_ + n + 3);
    if (ahead.line_due_ != kNever) return ahead.line_due_;
    if (ahead.line_at_ != kNever) return ahead.line_at_;
  }
  return ahead.last_;
}

u8 Cia::Read(unsigned reg, u64 now) {
  Update(now);
  switch (reg) {
    case 0x00:
      // No keys pressed, no joystick moved: the inputs read high.
      return static_cast<u8>(port_[0] | ~port_[2]);
    case 0x01: {
      u8 pins = static_cast<u8>(port_[1] | ~port_[3]);
      if (a_.control & kOutputOn)
        pins = static_cast<u8>((pins & ~0x40) | (a_.Output(now) ? 0x40 : 0));
      if (b_.control & kOutputOn)
        pins = static_cast<u8>((pins & ~0x80) | (b_.Output(now) ? 0x80 : 0));
      return pins;
    }
    case 0x02:
    case 0x03:
      return port_[reg];
    case kTimerALo:
      return static_cast<u8>(a_.counter);
    case kTimerAHi:
      return static_cast<u8>(a_.counter >> 8);
    case kTimerBLo:
      return static_cast<u8>(b_.counter);
    case kTimerBHi:
      return static_cast<u8>(b_.counter >> 8);
    case kSerial:
      return serial_;
    case kIcr: {
      // Reading clears the flags and releases the output, an interrupt on its way included.
      next_event_ = kUnknown;
      const u8 value = static_cast<u8>(flags_ | (line_at_ <= now ? 0x80 : 0));
      flags_ = 0;
      line_at_ = kNever;
      line_due_ = kNever;
      return value;
    }
    case kControlA:
      return a_.control;
    case kControlB:
      return b_.control;
    default: {
      // Time of day, running from the start: tenths, seconds, minutes, hours (BCD, 12-hour).
      const u64 tenths = now / cycles_per_tenth_;
      const unsigned seconds = static_cast<unsigned>(tenths / 10 % 60);
      const unsigned minutes = static_cast<unsigned>(tenths / 600 % 60);
      const unsigned hours = static_cast<unsigned>(tenths / 36000 % 12);
      switch (reg) {
        case kTodTenths:
          return static_cast<u8>(tenths % 10);
        case kTodTenths + 1:
          return Bcd(seconds);
        case kTodTenths + 2:
          return Bcd(minutes);
        default:
          return Bcd(hours == 0 ? 12 : hours);
      }
    }
  }
}

void Cia::Write(unsigned reg, u8 value, u64 now) {
  Update(now);
  next_event_ = kUnknown;
  // The high byte of a stopped timer's latch also loads the counter, as a force load does.
  const auto load_if_stopped = [](Timer& t) {
    if ((t.control & kStart) == 0) t.delay |= kLoad0;
  };
  switch (reg) {
    case 0x00:
    case 0x01:
    case 0x02:
    case 0x03:
      port_[reg] = value;
      break;
    case kTimerALo:
      a_.latch = static_cast<u16>((a_.latch & 0xFF00) | value);
      a_.LatchWritten(now);
      break;
    case kTimerAHi:
      a_.latch = static_cast<u16>((a_.latch & 0x00FF) | value << 8);
      a_.LatchWritten(now);
      load_if_stopped(a_);
      break;
    case kTimerBLo:
      b_.latch = static_cast<u16>((b_.latch & 0xFF00) | value);
      b_.LatchWritten(now);
      break;
    case kTimerBHi:
      b_.latch = static_cast<u16>((b_.latch & 0x00FF) | value << 8);
      b_.LatchWritten(now);
      load_if_stopped(b_);
      break;
    case kSerial:
      serial_ = value;
      break;
    case kIcr:
      // Bit 7 set: the other bits enable their sources; clear: they disable them.
      if (value & 0x80) {
        mask_ |= value & 0x1F;
      } else {
        mask_ &= static_cast<u8>(~value);
      }
      if ((flags_ & mask_) && line_at_ == kNever && line_due_ == kNever) line_due_ = now + 2;
      break;
    case kControlA:
      if ((value & kStart) && !(a_.control & kStart)) a_.toggle = true;
      a_.control = static_cast<u8>(value & ~kForceLoad);
      if (value & kForceLoad) a_.delay |= kLoad0;
      Feed(a_, (value & kACountsCnt) == 0);
      break;
    case kControlB:
      if ((value & kStart) && !(b_.control & kStart)) b_.toggle = true;
      b_.control = static_cast<u8>(value & ~kForceLoad);
      if (value & kForceLoad) b_.delay |= kLoad0;
      Feed(b_, (value & kBInput) == 0);
      break;
    default:
      break;  // time of day: the clock is not set
  }
}

}  // namespace siddump
