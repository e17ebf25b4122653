// SPDX-License-Identifier: MIT
// What the tracker's player does with an A2T module (version 4) tick by tick, for the
// channels' pitch and keys: the order list, the notes, instruments and key-offs, and the
// effects arpeggio (00), frequency slides (01, 02), fine slides (03, 04), tone portamento
// (05) and vibrato (07). Written from the public A2T player's rules, apart from the
// converter's own planning, so that the tests and the listening check can recompute what a
// module of ours plays. Header only, without the OPL emulator.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/a2t_check.h"

namespace tovarel::listen {

struct A2tModule {
  int speed = 6;
  std::vector<std::array<std::uint8_t, 13>> instruments;  // empty: block 0 not stored
  std::array<std::uint8_t, 128> order{};
  std::vector<const std::uint8_t*> patterns;  // 64 rows x 9 channels x 4 bytes each
  std::vector<std::uint8_t> bytes;
};

// Reads the module; empty with `error` set when it is not one of ours.
inline std::optional<A2tModule> ParseA2t(std::vector<std::uint8_t> bytes, std::string& error) {
  constexpr std::size_t kLengthsAt = 23, kBlock0At = 35, kInstrumentBlock = 3250, kSlot = 13;
  constexpr std::size_t kOrderList = 128, kPatternSize = 2304;
  A2tModule m;
  m.bytes = std::move(bytes);
  const auto& b = m.bytes;
  if (const std::vector<std::string> faults = a2t::CheckModule(b); !faults.empty()) {
    error = faults.front();
    return std::nullopt;
  }
  m.speed = b[22];
  const std::size_t block0 = b[kLengthsAt] | b[kLengthsAt + 1] << 8;
  const std::size_t orderAt = kBlock0At + block0;
  const std::size_t patternsAt = orderAt + kOrderList;
  if (b.size() < patternsAt || m.speed == 0) {
    error = "module too short";
    return std::nullopt;
  }
  // The player reads block 0 as stored only at its unpacked size; 13 zero bytes are no
  // instruments.
  if (block0 == kInstrumentBlock) {
    for (std::size_t i = 0; i < kInstrumentBlock / kSlot; ++i) {
      std::array<std::uint8_t, kSlot> slot{};
      std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(kBlock0At + i * kSlot), kSlot,
                  slot.begin());
      m.instruments.push_back(slot);
    }
  }
  std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(orderAt), kOrderList, m.order.begin());
  for (std::size_t at = patternsAt; at + kPatternSize <= b.size(); at += kPatternSize) {
    m.patterns.push_back(&b[at]);
  }
  return m;
}

// One channel's state in the player.
class A2tChannelPlayer {
 public:
  struct Tick {
    std::uint16_t freq = 0;  // block << 10 | frequency number, as the chip gets it
    bool keyOn = false;      // the key is down
    bool attack = false;     // the key went up and down this tick: the envelope starts
    int instrument = 0;      // the instrument the channel plays (0 none)
    bool instrumentChanged = false;
  };

  A2tChannelPlayer(const A2tModule& m, int channel) : m_(m), channel_(channel) {}

  // The channel's state after tick `tick` (ticks run from 0 without gaps).
  Tick Step() {
    Tick t;
    if (tickInRow_ == 0) {
      if (!NextCell()) {
        ended_ = true;
      }
    }
    if (!ended_) {
      if (tickInRow_ == 0) PlayCell(t);
      UpdateEffect();
    }
    tickInRow_ = (tickInRow_ + 1) % m_.speed;
    t.freq = out_;
    t.keyOn = keyOn_;
    t.instrument = instrument_;
    return t;
  }
  bool Ended() const { return ended_; }

 private:
  static constexpr std::uint16_t kStart = 0x156, kEnd = 0x2AE, kRange = kEnd - kStart;

  static std::uint16_t NoteFreq(int index) {  // index = note byte - 1
    static constexpr std::uint16_t kNumbers[12] = {0x157, 0x16B, 0x181, 0x198, 0x1B0, 0x1CA,
                                                   0x1E5, 0x202, 0x220, 0x241, 0x263, 0x287};
    if (index >= 96) return 7 << 10 | kEnd;
    return static_cast<std::uint16_t>((index / 12) << 10 | kNumbers[index % 12]);
  }
  static std::uint16_t Up(std::uint16_t f, unsigned shift) {
    unsigned oc = (f >> 10) & 7, fr = (f & 0x3FFu) + shift;
    if (fr >= kEnd) {
      if (oc == 7) {
        fr = kEnd;
      } else {
        ++oc;
        fr -= kRange;
      }
    }
    return static_cast<std::uint16_t>((oc << 10) + fr);
  }
  static std::uint16_t Down(std::uint16_t f, unsigned shift) {
    unsigned oc = (f >> 10) & 7;
    std::uint16_t fr = static_cast<std::uint16_t>((f & 0x3FFu) - shift);
    if (fr <= kStart) {
      if (oc == 0) {
        fr = kStart;
      } else {
        --oc;
        fr = static_cast<std::uint16_t>(fr + kRange);
      }
    }
    return static_cast<std::uint16_t>((oc << 10) + fr);
  }
  static std::uint16_t Top() { return NoteFreq(97); }
  static std::uint16_t Bottom() { return NoteFreq(0); }

  int FineTune(int instrument) const {
    if (instrument < 1 || static_cast<std::size_t>(instrument) > m_.instruments.size()) return 0;
    return static_cast<std::int8_t>(m_.instruments[static_cast<std::size_t>(instrument - 1)][12]);
  }
  std::uint16_t WithTune(std::uint16_t f) const {
    return static_cast<std::uint16_t>((f + FineTune(instrument_)) & 0x1FFF);
  }

  // Moves to the row to play; false at the song's end (an order entry out of range).
  bool NextCell() {
    if (row_ == 64 || first_) {
      if (!first_) ++order_;
      first_ = false;
      row_ = 0;
      for (int jumps = 0; order_ < 128 && m_.order[order_] >= 0x80 && jumps < 128; ++jumps) {
        order_ = m_.order[order_] - 0x80u;
        if (++loops_ > 0 && order_ == 0) looped_ = true;
      }
      if (order_ >= 128 || m_.order[order_] >= m_.patterns.size()) return false;
    }
    cell_ = m_.patterns[m_.order[order_]] + row_ * 36 + channel_ * 4;
    ++row_;
    return true;
  }

  void PlayCell(Tick& t) {
    const int note = cell_[0], ins = cell_[1], fx = cell_[2], val = cell_[3];
    // The effect of the previous row is remembered when it was set; a row without one
    // clears it.
    if (effect_ >= 0) {
      lastEffect_ = effect_;
      lastValue_ = value_;
    }
    effect_ = -1;
    // A row without a vibrato starts the vibrato's position again; one without an arpeggio
    // after one plays the arpeggio's note again, unless its cycle stopped on it.
    if (fx != 0x07) vibPos_ = 0;
    if (ins != 0 && ins != instrument_) {
      instrument_ = ins;
      t.instrumentChanged = true;
    } else if (ins != 0) {
      instrument_ = ins;
    }
    // The arpeggio's note plays with the fine tune of the row's instrument.
    if (!(fx == 0x00 && val != 0) && arpNote_ != 0 && arpState_ != 1) {
      arpState_ = 1;
      base_ = out_ = WithTune(NoteFreq(arpNote_ - 1));
    }
    const bool plainNote = note >= 1 && note <= 97;
    const bool porta = fx == 0x05;
    switch (fx) {
      case 0x00:
        if (val != 0) {
          const int base = plainNote ? note : (lastNote_ >= 1 && lastNote_ <= 97 ? lastNote_ : 0);
          if (base != 0) {
            if (plainNote || lastEffect_ != 0x00) arpState_ = 0;
            arpNote_ = base;
            arpAdd_[0] = 0;
            arpAdd_[1] = val >> 4;
            arpAdd_[2] = val & 15;
            effect_ = 0x00;
            value_ = val;
          }
        }
        break;
      case 0x01:
      case 0x02:
        effect_ = fx;
        value_ = val;
        break;
      case 0x03:  // fine slides act once, at the row's start (after the note)
      case 0x04:
        break;
      case 0x05:
        if (plainNote || lastEffect_ == 0x05) {
          effect_ = 0x05;
          value_ = val != 0 ? val : lastValue_;
          portaSpeed_ = value_;
          if (plainNote) portaGoal_ = WithTune(NoteFreq(note - 1));
        }
        break;
      case 0x07:
        effect_ = 0x07;
        value_ = val != 0 ? val : (lastEffect_ == 0x07 ? lastValue_ : 0);
        vibSpeed_ = value_ >> 4;
        vibDepth_ = value_ & 15;
        break;
      default:
        break;
    }
    if (note == 255) {
      keyOn_ = false;
      keyedOff_ = true;
    } else if (plainNote && !porta) {
      base_ = out_ = WithTune(NoteFreq(note - 1));
      keyOn_ = true;
      keyedOff_ = false;
      t.attack = true;
      lastNote_ = note;
    } else if (plainNote) {
      if (keyedOff_ && lastNote_ != 0) {
        base_ = out_ = WithTune(NoteFreq(lastNote_ - 1));
        keyOn_ = true;
        keyedOff_ = false;
        t.attack = true;
      } else {
        lastNote_ = note;
      }
    }
    if (fx == 0x03) base_ = out_ = std::min(Up(base_, static_cast<unsigned>(val)), Top());
    if (fx == 0x04) base_ = out_ = std::max(Down(base_, static_cast<unsigned>(val)), Bottom());
  }

  void UpdateEffect() {
    static constexpr std::array<std::uint8_t, 32> kSine = {
        0,   24,  49,  74,  97,  120, 141, 161, 180, 197, 212, 224, 235, 244, 250, 253,
        255, 253, 250, 244, 235, 224, 212, 197, 180, 161, 141, 120, 97,  74,  49,  24};
    switch (effect_) {
      case 0x00: {
        const int index = arpNote_ - 1 + arpAdd_[arpState_];
        arpState_ = (arpState_ + 1) % 3;
        base_ = out_ = WithTune(NoteFreq(std::min(index, 255)));
        break;
      }
      case 0x01:
        base_ = out_ = std::min(Up(base_, static_cast<unsigned>(value_)), Top());
        break;
      case 0x02:
        base_ = out_ = std::max(Down(base_, static_cast<unsigned>(value_)), Bottom());
        break;
      case 0x05:
        if (base_ > portaGoal_) {
          base_ = out_ = std::max(Down(base_, static_cast<unsigned>(portaSpeed_)), portaGoal_);
        } else if (base_ < portaGoal_) {
          base_ = out_ = std::min(Up(base_, static_cast<unsigned>(portaSpeed_)), portaGoal_);
        }
        break;
      case 0x07: {
        vibPos_ = static_cast<std::uint8_t>(vibPos_ + vibSpeed_);
        const unsigned swing = static_cast<unsigned>(vibDepth_ * kSine[vibPos_ & 31]) >> 7;
        out_ = (vibPos_ & 32) == 0 ? std::max(Down(base_, swing), Bottom())
                                   : std::min(Up(base_, swing), Top());
        break;
      }
      default:
        break;
    }
  }

  const A2tModule& m_;
  int channel_;
  const std::uint8_t* cell_ = nullptr;
  std::size_t order_ = 0;
  std::size_t row_ = 0;
  bool first_ = true, ended_ = false, looped_ = false;
  int loops_ = 0;
  int tickInRow_ = 0;
  int instrument_ = 0;
  int effect_ = -1, value_ = 0, lastEffect_ = -1, lastValue_ = 0;
  int lastNote_ = 0;
  bool keyOn_ = false, keyedOff_ = true;
  std::uint16_t base_ = 0, out_ = 0, portaGoal_ = 0;
  int portaSpeed_ = 0;
  int arpState_ = 0, arpNote_ = 0;
  std::array<int, 3> arpAdd_{};
  std::uint8_t vibPos_ = 0;
  int vibSpeed_ = 0, vibDepth_ = 0;
};

}  // namespace tovarel::listen
