// SPDX-License-Identifier: MIT
#include "siddump/notes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace siddump {

const NoteTable& BuiltInNotes() {
  // PAL frequencies (985248 Hz clock, A-4 = 440 Hz), one octave per row.
  static constexpr NoteTable kTable = {
      0x0117, 0x0127, 0x0139, 0x014B, 0x015F, 0x0174, 0x018A, 0x01A1, 0x01BA, 0x01D4, 0x01F0,
      0x020E, 0x022D, 0x024E, 0x0271, 0x0296, 0x02BE, 0x02E8, 0x0314, 0x0343, 0x0374, 0x03A9,
      0x03E1, 0x041C, 0x045A, 0x049C, 0x04E2, 0x052D, 0x057C, 0x05CF, 0x0628, 0x0685, 0x06E8,
      0x0752, 0x07C1, 0x0837, 0x08B4, 0x0939, 0x09C5, 0x0A5A, 0x0AF7, 0x0B9E, 0x0C4F, 0x0D0A,
      0x0DD1, 0x0EA3, 0x0F82, 0x106E, 0x1168, 0x1271, 0x138A, 0x14B3, 0x15EE, 0x173C, 0x189E,
      0x1A15, 0x1BA2, 0x1D46, 0x1F04, 0x20DC, 0x22D0, 0x24E2, 0x2714, 0x2967, 0x2BDD, 0x2E79,
      0x313C, 0x3429, 0x3744, 0x3A8D, 0x3E08, 0x41B8, 0x45A1, 0x49C5, 0x4E28, 0x52CD, 0x57BA,
      0x5CF1, 0x6278, 0x6853, 0x6E87, 0x751A, 0x7C10, 0x8371, 0x8B42, 0x9389, 0x9C4F, 0xA59B,
      0xAF74, 0xB9E2, 0xC4F0, 0xD0A6, 0xDD0E, 0xEA33, 0xF820, 0xFFFF};
  static_assert(kTable[kMiddleC] == 0x1168);
  return kTable;
}

NoteTable CalibratedNotes(std::uint32_t freq, std::uint32_t note) {
  NoteTable t{};
  for (int i = 0; i < kNoteCount; ++i) {
    const double f =
        std::floor(static_cast<double>(freq) * std::pow(2.0, (i - static_cast<int>(note)) / 12.0));
    t[static_cast<std::size_t>(i)] = f > 65535.0 ? 0xFFFF : static_cast<std::uint16_t>(f);
  }
  return t;
}

int NearestNote(const NoteTable& table, std::uint16_t freq, int remembered, std::uint32_t sticky) {
  std::int64_t best_distance = INT64_MAX;
  int best = 0;
  for (int i = 0; i < kNoteCount; ++i) {
    const std::int64_t distance = std::abs(int{freq} - int{table[static_cast<std::size_t>(i)]});
    if (distance < best_distance) {
      best_distance = i == remembered ? distance / sticky : distance;
      best = i;
    }
  }
  return best;
}

int NearestNoteSorted(const NoteTable& table, std::uint16_t freq) {
  // The first entry at or above freq, by halving without branches: each step keeps the half
  // that holds it, of 96, 48, 24, 12, 6, 3 and then 2 entries.
  static_assert(kNoteCount == 96);
  const std::uint16_t* first = table.data();
  // The pointer moves by a multiplication rather than a branch: which half holds freq is what
  // a branch predictor cannot guess.
  const auto step = [&](std::size_t half) {
    first += half * static_cast<std::size_t>(first[half - 1] < freq);
  };
  step(48);
  step(24);
  step(12);
  step(6);
  step(3);
  step(1);
  step(1);
  const auto above = static_cast<std::size_t>(first - table.data()) + (*first < freq ? 1 : 0);
  // Distances fall up to the last entry below freq and rise from the first entry at or above
  // it, so one of the two is the nearest: the upper one only when strictly nearer, the lower
  // one by the first entry of its value (a recalibrated table can repeat a value, and the scan
  // keeps the first of equals).
  if (above == 0) return 0;
  const std::size_t below = above - 1;
  if (above != table.size() && table[above] - freq < freq - table[below]) {
    return static_cast<int>(above);
  }
  if (below == 0 || table[below - 1] != table[below]) return static_cast<int>(below);
  return static_cast<int>(std::lower_bound(table.begin(),
                                           table.begin() + static_cast<std::ptrdiff_t>(below),
                                           table[below]) -
                          table.begin());
}

}  // namespace siddump
