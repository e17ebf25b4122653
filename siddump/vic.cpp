// SPDX-License-Identifier: MIT
#include "siddump/vic.h"

namespace siddump {

namespace {

using u8 = std::uint8_t;
using u64 = std::uint64_t;

// Registers.
constexpr unsigned kControl1 = 0x11, kRaster = 0x12, kIrqFlags = 0x19, kIrqMask = 0x1A;

}  // namespace

void Vic::CatchUp(u64 now) {
  // Did a line start at the compare line in (last_, now]? Lines start every line_cycles, the
  // compare line once a frame. The first start after last_ is kept until it has passed.
  if (compare_ < timing_.lines) {
    if (compare_start_ <= last_) {
      const u64 phase = u64{compare_} * timing_.line_cycles;
      const u64 frame = timing_.frame_cycles();
      const u64 frames = last_ < phase ? 0 : (last_ - phase) / frame + 1;
      compare_start_ = phase + frames * frame;
    }
    if (compare_start_ <= now) {
      if (!(flags_ & mask_ & 0x01)) line_at_ = compare_start_;
      flags_ |= 0x01;
    }
  }
  last_ = now;
}

u64 Vic::FindNextEvent(u64 now) const {
  if (!(mask_ & 0x01) || compare_ >= timing_.lines) return kNever;
  const u64 frame = timing_.frame_cycles();
  const u64 phase = u64{compare_} * timing_.line_cycles;
  const u64 frames = now < phase ? 0 : (now - phase) / frame + 1;
  next_compare_ = phase + frames * frame;
  return next_compare_;
}

u64 Vic::FindBadLine(u64 now, u64 after, unsigned& row) const {
  const u8 control = regs_[kControl1];
  if ((control & 0x10) == 0) return kNever;
  constexpr unsigned kFirst = kFirstBadLine, kLast = kLastBadLine;
  const unsigned scroll = control & 7u;
  // From the line under way unless its stolen cycles are over.
  const u64 line_cycles = timing_.line_cycles;
  u64 line = now / line_cycles;
  if (now % line_cycles >= kBadLineStop + kBadLineCycles) ++line;
  for (int tries = 0; tries < 64; ++tries) {
    const unsigned in_frame = static_cast<unsigned>(line % timing_.lines);
    if (in_frame < kFirst) {
      line += kFirst - in_frame;
    } else if (in_frame > kLast) {
      line += timing_.lines - in_frame + kFirst;
    } else if ((in_frame & 7u) != scroll) {
      line += (scroll - in_frame) & 7u;
    } else {
      const u64 stop = line * line_cycles + kBadLineStop;
      if (stop > after) {
        row = in_frame;
        return stop;
      }
      ++line;
    }
  }
  return kNever;
}

u8 Vic::Read(unsigned reg, u64 now) {
  switch (reg) {
    case kControl1:
      return static_cast<u8>((regs_[kControl1] & 0x7F) | ((Line(now) & 0x100) ? 0x80 : 0));
    case kRaster:
      return static_cast<u8>(Line(now));
    case kIrqFlags:
      Update(now);
      return static_cast<u8>(flags_ | 0x70 | ((flags_ & mask_) ? 0x80 : 0));
    case kIrqMask:
      return static_cast<u8>(mask_ | 0xF0);
    case 0x1E:
    case 0x1F:
      return 0;  // no sprite collisions
    default:
      return reg >= 0x2F ? 0xFF : regs_[reg];
  }
}

bool Vic::WriteTimed(unsigned reg, u8 value, u64 now) {
  Update(now);
  switch (reg) {
    case kControl1: {
      // Bit 7 is the compare line's bit 8; bit 4 switches the screen, and with it the bad
      // lines, whose rows the y-scroll in bits 0-2 picks.
      // Raster effects write it many times a frame, most often with the screen's bits as they
      // were: only a change moves the bad lines or the compare line.
      const u8 changed = regs_[reg] ^ value;
      regs_[reg] = value;
      if (changed & 0x17) bad_known_ = false;
      if (changed & 0x80) {
        compare_ = (compare_ & 0xFF) | ((value & 0x80) ? 0x100u : 0u);
        compare_start_ = 0;  // to be found again
        next_compare_ = 0;
      }
      return (changed & 0x90) != 0 || ((value & 0x10) && (changed & 0x07));
    }
    case kRaster: {
      const unsigned before = compare_;
      compare_ = (compare_ & 0x100) | value;
      if (compare_ != before) compare_start_ = next_compare_ = 0;
      return compare_ != before;
    }
    case kIrqFlags:
      flags_ &= static_cast<u8>(~value);  // 1 bits acknowledge
      return true;
    default:  // kIrqMask
      if ((flags_ & mask_) == 0) line_at_ = now;
      mask_ = value & 0x0F;
      return true;
  }
}

}  // namespace siddump
