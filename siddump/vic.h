// SPDX-License-Identifier: MIT
// The VIC-II as far as a tune can tell: the machine's clock (on a PAL C64 312 raster lines of
// 63 cycles, on an NTSC C64 263 lines of 65), the raster registers and the raster interrupt,
// and the bad lines that stop the CPU. Sprite fetches, which steal cycles as well, are left
// out.
//
//   siddump::Vic vic;
//   vic.Write(0x12, 0x80, now);          // raster interrupt at line $80
//   vic.Write(0x1A, 0x01, now);          // enabled
//   if (vic.Interrupt(later)) vic.Write(0x19, 0x01, later);  // acknowledged
//
// Time is the C64's cycle count, as for the CIA: the chip catches up from its last access by
// arithmetic.
#ifndef SIDDUMP_VIC_H_
#define SIDDUMP_VIC_H_

#include <array>
#include <cstdint>

#include "siddump/cia.h"  // kNever

namespace siddump {

// The PAL VIC-II (6569).
inline constexpr std::uint32_t kLineCycles = 63;
inline constexpr std::uint32_t kFrameLines = 312;
inline constexpr std::uint32_t kFrameCycles = kLineCycles * kFrameLines;  // 19,656

// A VIC-II's raster: cycles per line and lines per frame.
struct VideoTiming {
  std::uint32_t line_cycles = kLineCycles;
  std::uint32_t lines = kFrameLines;
  constexpr std::uint32_t frame_cycles() const { return line_cycles * lines; }
};
inline constexpr VideoTiming kPalVideo{kLineCycles, kFrameLines};  // 6569
inline constexpr VideoTiming kNtscVideo{65, 263};                  // 6567R8: 17,095 a frame

// A bad line: a raster line of the display window ($30-$F7) whose low three bits equal the
// y-scroll of $D011, while the screen is on ($D011 bit 4). The VIC pulls BA low at cycle 12 of
// the line; the CPU stops at its next read and waits until the VIC has fetched the 40
// characters in cycles 15-54, so the CPU loses 40 to 43 cycles: 43 where it was reading, as
// it is in most cycles. Sprite fetches, which steal cycles as well, are left out.
inline constexpr std::uint32_t kBadLineStop = 12;
inline constexpr std::uint32_t kBadLineCycles = 43;

// The VIC-II as the machine's clock: raster line and raster interrupt.
class Vic {
 public:
  explicit Vic(VideoTiming timing = kPalVideo) : timing_(timing) {}
  std::uint8_t Read(unsigned reg, std::uint64_t now);
  // Returns whether the write may move the next raster interrupt or bad line.
  bool Write(unsigned reg, std::uint8_t value, std::uint64_t now) {
    // Colours, sprites, memory pointers: stored for reading back. Sprite multiplexers and
    // raster effects write them thousands of times a second.
    if (reg != 0x11 && reg != 0x12 && reg != 0x19 && reg != 0x1A) {
      regs_[reg] = value;
      return false;
    }
    return WriteTimed(reg, value, now);
  }
  bool Interrupt(std::uint64_t now) { return LineSince(now) != kNever; }
  // The cycle in which the output went on (the raster line's start, or the enabling write),
  // when it is on at `now`; else kNever.
  std::uint64_t LineSince(std::uint64_t now) {
    Update(now);
    return (flags_ & mask_) != 0 ? line_at_ : kNever;
  }
  std::uint64_t NextEvent(std::uint64_t now) const {
    // The last answer holds for the frame before it.
    if (now < next_compare_ && now + timing_.frame_cycles() >= next_compare_ && (mask_ & 0x01)) {
      return next_compare_;
    }
    return FindNextEvent(now);
  }
  void Update(std::uint64_t now) {
    // No compare line starts before the one found, which lies after the last access.
    if (now <= last_) return;
    if (compare_start_ > now || compare_ >= timing_.lines) {
      last_ = now;
      return;
    }
    CatchUp(now);
  }
  unsigned Line(std::uint64_t now) const {
    return static_cast<unsigned>(now / timing_.line_cycles % timing_.lines);
  }
  // The first bad line at or after `now` (one whose stolen cycles have not ended by then) and
  // after `after`: the cycle at which the VIC stops the CPU in it; kNever with the screen off.
  std::uint64_t NextBadLine(std::uint64_t now, std::uint64_t after) const {
    if (bad_known_) {
      // The answer holds, for the same `after` and the same $D011, from where it was found
      // until its stolen cycles end.
      if (after == bad_after_ && now >= bad_from_ && now < bad_until_) return bad_line_;
      // The one after it, asked for once it is done, is most often 8 lines on.
      if (after == bad_line_ && bad_row_ + 8 <= kLastBadLine) {
        const std::uint64_t next = bad_line_ + 8 * std::uint64_t{timing_.line_cycles};
        if (now >= bad_from_ && now < next + kBadLineCycles) {
          Remember(now, after, next, bad_row_ + 8);
          return next;
        }
      }
    }
    unsigned row = 0;
    const std::uint64_t found = FindBadLine(now, after, row);
    Remember(now, after, found, row);
    return found;
  }

 private:
  static constexpr unsigned kFirstBadLine = 0x30, kLastBadLine = 0xF7;
  void CatchUp(std::uint64_t now);
  std::uint64_t FindNextEvent(std::uint64_t now) const;
  // Write's work for $D011, $D012, $D019 and $D01A, which move the raster interrupt and the
  // bad lines.
  bool WriteTimed(unsigned reg, std::uint8_t value, std::uint64_t now);
  // Also gives the bad line's line in the frame.
  std::uint64_t FindBadLine(std::uint64_t now, std::uint64_t after, unsigned& row) const;
  void Remember(std::uint64_t now, std::uint64_t after, std::uint64_t line, unsigned row) const {
    bad_known_ = true;
    bad_after_ = after;
    bad_from_ = now;
    bad_line_ = line;
    bad_row_ = line == kNever ? kLastBadLine : row;
    bad_until_ = line == kNever ? kNever : line + kBadLineCycles;
  }
  // NextBadLine's last answer (kNever with the screen off), found at bad_from_ for bad_after_,
  // until a write to $D011.
  mutable bool bad_known_ = false;
  mutable std::uint64_t bad_after_ = 0, bad_from_ = 0, bad_line_ = kNever, bad_until_ = 0;
  mutable unsigned bad_row_ = 0;

  VideoTiming timing_;
  std::array<std::uint8_t, 0x40> regs_{};
  unsigned compare_ = 0;    // raster compare line, 9 bits
  std::uint8_t flags_ = 0;  // $D019 bits 0-3
  std::uint8_t mask_ = 0;   // $D01A bits 0-3
  std::uint64_t line_at_ = 0;
  std::uint64_t compare_start_ = 0;  // the compare line's first start after last_, once found
  // NextEvent's last answer, a compare line's start: it holds for the frame before it. 0 when
  // the compare line has changed since.
  mutable std::uint64_t next_compare_ = 0;
  std::uint64_t last_ = 0;
};

}  // namespace siddump

#endif  // SIDDUMP_VIC_H_
