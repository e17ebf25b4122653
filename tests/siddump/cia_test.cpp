// SPDX-License-Identifier: MIT
// The 6526 alone: its timers' delays, underflows and loads, the interrupt control register
// and the output, from the chip's facts.
#include "siddump/cia.h"

#include <gtest/gtest.h>

namespace siddump {
namespace {

// Timer A with latch 100, started with a force load written in cycle 1000: the load lands in
// cycle 1002, the counter holds it a cycle and counts from 1004; it underflows where it would
// reach 0 (reloading, so 0 is never read) and pulls the interrupt line a cycle later.
TEST(Cia, TimerUnderflowRaisesTheInterruptACycleLater) {
  Cia cia;
  cia.Write(0x04, 100, 0);
  cia.Write(0x05, 0, 0);
  cia.Write(0x0D, 0x81, 0);     // enable timer A's interrupt
  cia.Write(0x0E, 0x11, 1000);  // start, force load
  EXPECT_EQ(cia.NextEvent(), 1104u);
  EXPECT_EQ(cia.Read(0x04, 1003), 100);
  EXPECT_EQ(cia.Read(0x04, 1004), 99);
  EXPECT_EQ(cia.Read(0x04, 1102), 1);
  EXPECT_FALSE(cia.Interrupt(1103));
  EXPECT_EQ(cia.Read(0x04, 1103), 100);  // reloaded from the latch
  EXPECT_TRUE(cia.Interrupt(1104));
  EXPECT_EQ(cia.LineSince(1104), 1104u);
  EXPECT_EQ(cia.Read(0x04, 1104), 100);  // held for a cycle after the reload
  EXPECT_EQ(cia.Read(0x04, 1105), 99);
  // Reading the ICR names the source with bit 7 and clears it.
  EXPECT_EQ(cia.Read(0x0D, 1106), 0x81);
  EXPECT_FALSE(cia.Interrupt(1106));
  EXPECT_EQ(cia.Read(0x0D, 1107), 0x00);
  // Continuous: the next underflow one period (latch + 1) later.
  EXPECT_EQ(cia.NextEvent(), 1205u);
  EXPECT_FALSE(cia.Interrupt(1204));
  EXPECT_TRUE(cia.Interrupt(1205));
}

// A start counts from the third cycle after its write, a stop lets two more cycles count.
TEST(Cia, StartAndStopTakeEffectLate) {
  Cia cia;
  cia.Write(0x04, 200, 0);
  cia.Write(0x05, 0, 0);       // a stopped timer's high byte loads the counter
  cia.Write(0x0E, 0x01, 100);  // start
  EXPECT_EQ(cia.Read(0x04, 102), 200);
  EXPECT_EQ(cia.Read(0x04, 103), 199);
  cia.Write(0x0E, 0x00, 110);  // stop: counts in 111 and 112
  EXPECT_EQ(cia.Read(0x0E, 111) & 0x01, 0x00);
  EXPECT_EQ(cia.Read(0x04, 112), 190);
  EXPECT_EQ(cia.Read(0x04, 500), 190);
}

TEST(Cia, OneShotStopsAfterItsUnderflow) {
  Cia cia;
  cia.Write(0x04, 10, 0);
  cia.Write(0x05, 0, 0);
  cia.Write(0x0E, 0x19, 0);  // start, one-shot, force load: underflow in cycle 13
  EXPECT_EQ(cia.Read(0x0D, 12) & 0x01, 0x00);
  EXPECT_EQ(cia.Read(0x0D, 13) & 0x01, 0x01);
  EXPECT_EQ(cia.Read(0x0E, 14) & 0x01, 0x00);  // stopped
  EXPECT_EQ(cia.Read(0x04, 500), 10);          // holds the latch
  EXPECT_EQ(cia.Read(0x0D, 500), 0x00);        // no second underflow
}

// A stop whose last count takes the counter to 0 leaves it there, with no underflow: the
// underflow comes with a count after 0. Started again, the timer underflows with its first.
TEST(Cia, StopOnZeroHoldsZeroUntilTheNextCount) {
  Cia cia;
  cia.Write(0x04, 5, 0);
  cia.Write(0x05, 0, 0);      // stopped: loads 5 in cycle 2
  cia.Write(0x0E, 0x01, 10);  // counts from 13: 4, 3, 2, 1, 0 in 17
  cia.Write(0x0E, 0x00, 15);  // the last two counts: 16 and 17
  EXPECT_EQ(cia.Read(0x04, 17), 0);
  EXPECT_EQ(cia.Read(0x04, 25), 0);
  EXPECT_EQ(cia.Read(0x0D, 25), 0x00);
  cia.Write(0x0E, 0x01, 30);
  EXPECT_EQ(cia.Read(0x04, 31), 0);
  EXPECT_EQ(cia.Read(0x04, 32), 5);  // underflowed and reloaded
  EXPECT_EQ(cia.Read(0x0D, 32), 0x01);
}

// A latch byte written in the cycle of a reload goes into the counter as well.
TEST(Cia, LatchWrittenInTheReloadCycleIsLoaded) {
  Cia cia;
  cia.Write(0x04, 10, 0);
  cia.Write(0x05, 0, 0);
  cia.Write(0x0E, 0x11, 0);  // underflows in 13, 24, ...
  cia.Write(0x04, 50, 13);
  EXPECT_EQ(cia.Read(0x04, 14), 50);
  EXPECT_EQ(cia.Read(0x04, 15), 49);
  Cia late;  // a cycle later: the reload has taken the old latch
  late.Write(0x04, 10, 0);
  late.Write(0x05, 0, 0);
  late.Write(0x0E, 0x11, 0);
  late.Write(0x04, 50, 14);
  EXPECT_EQ(late.Read(0x04, 15), 9);
}

TEST(Cia, MaskedSourceFlagsWithoutInterrupt) {
  Cia cia;
  cia.Write(0x04, 10, 0);
  cia.Write(0x05, 0, 0);
  cia.Write(0x0E, 0x11, 0);            // underflows in cycles 13, 24, ... 101, 112
  EXPECT_EQ(cia.NextEvent(), kNever);  // nothing enabled: no event to stop for
  EXPECT_FALSE(cia.Interrupt(100));
  EXPECT_EQ(cia.Read(0x0D, 100), 0x01);  // flagged, bit 7 clear
  // Enabling a source that is already flagged pulls the line two cycles after the write.
  EXPECT_FALSE(cia.Interrupt(105));
  cia.Write(0x0D, 0x81, 110);
  EXPECT_FALSE(cia.Interrupt(111));
  EXPECT_TRUE(cia.Interrupt(112));
}

TEST(Cia, OutputStaysOnUntilTheIcrIsRead) {
  Cia cia;
  cia.Write(0x04, 10, 0);
  cia.Write(0x05, 0, 0);
  cia.Write(0x0D, 0x81, 0);
  cia.Write(0x0E, 0x11, 0);
  EXPECT_TRUE(cia.Interrupt(14));
  cia.Write(0x0D, 0x01, 15);  // disabling the source does not release the line
  EXPECT_TRUE(cia.Interrupt(16));
  EXPECT_EQ(cia.Read(0x0D, 17), 0x81);
  EXPECT_FALSE(cia.Interrupt(18));
}

TEST(Cia, TimerBCountsTimerAUnderflows) {
  Cia cia;
  cia.Write(0x04, 9, 0);  // A: underflows in cycles 12, 22, 32
  cia.Write(0x05, 0, 0);
  cia.Write(0x06, 2, 0);  // B: 3 underflows of A
  cia.Write(0x07, 0, 0);
  cia.Write(0x0D, 0x82, 0);  // only B's interrupt
  cia.Write(0x0F, 0x51, 0);  // B: count A, start, force load
  cia.Write(0x0E, 0x11, 0);
  // Each of A's underflows reaches B two cycles later (B counts down in 14 and 24); standing
  // at 0, B underflows a cycle after A's third (33), and the line goes low a cycle after that.
  EXPECT_EQ(cia.Read(0x06, 13), 2);
  EXPECT_EQ(cia.Read(0x06, 14), 1);
  EXPECT_FALSE(cia.Interrupt(33));
  EXPECT_TRUE(cia.Interrupt(34));
  EXPECT_EQ(cia.Read(0x0D, 34), 0x83);
}

// With bit 1 of its control register a timer drives port B: timer A bit 6 with a pulse in
// the cycle of each underflow, timer B bit 7 with a level that a start sets and each underflow
// toggles (bit 2). The port's other bits stay as the data and direction registers make them.
TEST(Cia, TimerOutputsOnPortB) {
  Cia cia;
  cia.Write(0x03, 0xFF, 0);  // port B all outputs, all low
  cia.Write(0x01, 0x00, 0);
  cia.Write(0x04, 10, 0);  // A: underflows in 13, 24, ...
  cia.Write(0x05, 0, 0);
  cia.Write(0x06, 2, 0);  // B: counts A, underflows a cycle after A's third (35): 36
  cia.Write(0x07, 0, 0);
  cia.Write(0x0F, 0x57, 0);  // B: count A, start, output on, toggle, force load
  cia.Write(0x0E, 0x13, 0);  // A: start, output on (pulse), force load
  EXPECT_EQ(cia.Read(0x01, 12), 0x80);
  EXPECT_EQ(cia.Read(0x01, 13), 0xC0);
  EXPECT_EQ(cia.Read(0x01, 14), 0x80);
  EXPECT_EQ(cia.Read(0x01, 35), 0xC0);
  EXPECT_EQ(cia.Read(0x01, 36), 0x00);  // B's underflow toggles its output off
  cia.Write(0x0E, 0x00, 40);            // A's output off: bit 6 is the port's again
  cia.Write(0x01, 0x40, 40);
  EXPECT_EQ(cia.Read(0x01, 46), 0x40);
}

// The chip catches up by arithmetic where it can, an underflow and the cycle after it in one
// step, and answers its output from the next event it found: a chip read at intervals must
// stand where one caught up cycle by cycle stands, its ICR read, writes and all.
TEST(Cia, CatchingUpAtOnceAsCycleByCycle) {
  struct Case {
    const char* name;
    std::uint16_t latch_a;
    std::uint8_t control_a;  // written with a force load at cycle 0
    std::uint16_t latch_b;
    std::uint8_t control_b;
    std::uint8_t mask;
  };
  const Case cases[] = {
      {"A every 2 cycles", 1, 0x01, 0, 0x00, 0x81},
      {"A every 3 cycles", 2, 0x01, 0, 0x00, 0x81},
      {"A reloaded with 0", 0, 0x01, 0, 0x00, 0x81},
      {"A with its pulse on PB6", 40, 0x03, 0, 0x00, 0x81},
      {"A with its toggle on PB6, masked", 40, 0x07, 0, 0x00, 0x00},
      {"A and B counting cycles", 37, 0x01, 3, 0x01, 0x83},
      {"B counting A", 20, 0x01, 2, 0x41, 0x82},
      {"A one-shot", 30, 0x09, 0, 0x00, 0x81},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Cia stepped, jumped;
    for (Cia* cia : {&stepped, &jumped}) {
      cia->Write(0x03, 0xFF, 0);
      cia->Write(0x04, static_cast<std::uint8_t>(c.latch_a), 0);
      cia->Write(0x05, static_cast<std::uint8_t>(c.latch_a >> 8), 0);
      cia->Write(0x06, static_cast<std::uint8_t>(c.latch_b), 0);
      cia->Write(0x07, static_cast<std::uint8_t>(c.latch_b >> 8), 0);
      cia->Write(0x0D, c.mask, 0);
      cia->Write(0x0F, static_cast<std::uint8_t>(c.control_b | 0x10), 0);
      cia->Write(0x0E, static_cast<std::uint8_t>(c.control_a | 0x10), 0);
    }
    // Looks at uneven intervals; every third looks at the ICR too, and a restart of timer A
    // now and then changes the course that the next event was found for.
    std::uint64_t now = 0;
    for (unsigned look = 1; look <= 400; ++look) {
      const std::uint64_t next = now + 1 + (look * 7) % 23;
      for (std::uint64_t t = now + 1; t < next; ++t) stepped.Read(0x04, t);
      now = next;
      SCOPED_TRACE(now);
      EXPECT_EQ(jumped.LineSince(now), stepped.LineSince(now));
      for (const unsigned reg : {0x01u, 0x04u, 0x05u, 0x06u, 0x07u}) {
        EXPECT_EQ(jumped.Read(reg, now), stepped.Read(reg, now)) << "register " << reg;
      }
      if (look % 3 == 0) {
        EXPECT_EQ(jumped.Read(0x0D, now), stepped.Read(0x0D, now));
      }
      jumped.NextEvent();  // as the machine asks after every look
      if (look % 50 == 0) {
        jumped.Write(0x0E, static_cast<std::uint8_t>(c.control_a | 0x11), now);
        stepped.Write(0x0E, static_cast<std::uint8_t>(c.control_a | 0x11), now);
      }
    }
  }
}

// The next event, once found, holds until a write or an ICR read changes the chip's course.
TEST(Cia, WriteMovesTheNextEventFound) {
  Cia cia;
  cia.Write(0x04, 0xE8, 0);  // latch 1000
  cia.Write(0x05, 0x03, 0);
  cia.Write(0x0D, 0x81, 0);
  cia.Write(0x0E, 0x11, 0);
  EXPECT_EQ(cia.NextEvent(), 1004u);
  EXPECT_FALSE(cia.Interrupt(100));
  // A shorter latch, force-loaded in cycle 100: loaded in 102, underflows in 113.
  cia.Write(0x04, 10, 100);
  cia.Write(0x05, 0, 100);
  cia.Write(0x0E, 0x11, 100);
  EXPECT_EQ(cia.NextEvent(), 114u);
  EXPECT_FALSE(cia.Interrupt(113));
  EXPECT_TRUE(cia.Interrupt(114));
  // Masked off and read: no event; enabled again, with the flag raised meanwhile, two cycles on.
  cia.Write(0x0D, 0x01, 115);
  EXPECT_EQ(cia.Read(0x0D, 115), 0x81);
  EXPECT_EQ(cia.NextEvent(), kNever);
  EXPECT_FALSE(cia.Interrupt(130));
  cia.Write(0x0D, 0x81, 130);
  EXPECT_EQ(cia.NextEvent(), 132u);
  EXPECT_FALSE(cia.Interrupt(131));
  EXPECT_TRUE(cia.Interrupt(132));
}

}  // namespace
}  // namespace siddump
