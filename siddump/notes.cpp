// SPDX-License-Identifier: MIT
#include "siddump/notes.h"

#include <algorithm>
#include <cstddef>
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

namespace {

// 2^(k / 12) for k = -95 to 95, each the double that std::pow(2.0, k / 12.0) gives, written
// out so that the program needs no maths library: loading one costs a start-up more than a
// second of table.
constexpr std::array<double, 2 * kNoteCount - 1> kSemitoneRatios = {
    0x1.0f38f92d97962p-8, 0x1.1f59ac3c7d6c1p-8, 0x1.306fe0a31b715p-8, 0x1.428a2f98d728ap-8,
    0x1.55b8108f0ec5fp-8, 0x1.6a09e667f3bcdp-8, 0x1.7f910d768cfafp-8, 0x1.965fea53d6e3ep-8,
    0x1.ae89f995ad3adp-8, 0x1.c823e074ec128p-8, 0x1.e3437e7101345p-8, 0x1p-7,
    0x1.0f38f92d97962p-7, 0x1.1f59ac3c7d6c1p-7, 0x1.306fe0a31b715p-7, 0x1.428a2f98d728ap-7,
    0x1.55b8108f0ec5fp-7, 0x1.6a09e667f3bcdp-7, 0x1.7f910d768cfafp-7, 0x1.965fea53d6e3ep-7,
    0x1.ae89f995ad3adp-7, 0x1.c823e074ec128p-7, 0x1.e3437e7101345p-7, 0x1p-6,
    0x1.0f38f92d97962p-6, 0x1.1f59ac3c7d6c1p-6, 0x1.306fe0a31b715p-6, 0x1.428a2f98d728ap-6,
    0x1.55b8108f0ec5fp-6, 0x1.6a09e667f3bcdp-6, 0x1.7f910d768cfafp-6, 0x1.965fea53d6e3ep-6,
    0x1.ae89f995ad3adp-6, 0x1.c823e074ec128p-6, 0x1.e3437e7101345p-6, 0x1p-5,
    0x1.0f38f92d97962p-5, 0x1.1f59ac3c7d6c1p-5, 0x1.306fe0a31b715p-5, 0x1.428a2f98d728ap-5,
    0x1.55b8108f0ec5fp-5, 0x1.6a09e667f3bcdp-5, 0x1.7f910d768cfafp-5, 0x1.965fea53d6e3ep-5,
    0x1.ae89f995ad3adp-5, 0x1.c823e074ec128p-5, 0x1.e3437e7101345p-5, 0x1p-4,
    0x1.0f38f92d97963p-4, 0x1.1f59ac3c7d6bfp-4, 0x1.306fe0a31b715p-4, 0x1.428a2f98d728bp-4,
    0x1.55b8108f0ec5dp-4, 0x1.6a09e667f3bcdp-4, 0x1.7f910d768cfb1p-4, 0x1.965fea53d6e3cp-4,
    0x1.ae89f995ad3adp-4, 0x1.c823e074ec12ap-4, 0x1.e3437e7101343p-4, 0x1p-3,
    0x1.0f38f92d97963p-3, 0x1.1f59ac3c7d6bfp-3, 0x1.306fe0a31b715p-3, 0x1.428a2f98d728bp-3,
    0x1.55b8108f0ec5dp-3, 0x1.6a09e667f3bcdp-3, 0x1.7f910d768cfb1p-3, 0x1.965fea53d6e3cp-3,
    0x1.ae89f995ad3adp-3, 0x1.c823e074ec12ap-3, 0x1.e3437e7101343p-3, 0x1p-2,
    0x1.0f38f92d97963p-2, 0x1.1f59ac3c7d6cp-2,  0x1.306fe0a31b715p-2, 0x1.428a2f98d728bp-2,
    0x1.55b8108f0ec5ep-2, 0x1.6a09e667f3bcdp-2, 0x1.7f910d768cfbp-2,  0x1.965fea53d6e3dp-2,
    0x1.ae89f995ad3adp-2, 0x1.c823e074ec129p-2, 0x1.e3437e7101344p-2, 0x1p-1,
    0x1.0f38f92d97963p-1, 0x1.1f59ac3c7d6cp-1,  0x1.306fe0a31b715p-1, 0x1.428a2f98d728bp-1,
    0x1.55b8108f0ec5ep-1, 0x1.6a09e667f3bcdp-1, 0x1.7f910d768cfbp-1,  0x1.965fea53d6e3dp-1,
    0x1.ae89f995ad3adp-1, 0x1.c823e074ec129p-1, 0x1.e3437e7101344p-1, 0x1p+0,
    0x1.0f38f92d97963p+0, 0x1.1f59ac3c7d6cp+0,  0x1.306fe0a31b715p+0, 0x1.428a2f98d728bp+0,
    0x1.55b8108f0ec5ep+0, 0x1.6a09e667f3bcdp+0, 0x1.7f910d768cfbp+0,  0x1.965fea53d6e3cp+0,
    0x1.ae89f995ad3adp+0, 0x1.c823e074ec129p+0, 0x1.e3437e7101343p+0, 0x1p+1,
    0x1.0f38f92d97963p+1, 0x1.1f59ac3c7d6cp+1,  0x1.306fe0a31b715p+1, 0x1.428a2f98d728bp+1,
    0x1.55b8108f0ec5ep+1, 0x1.6a09e667f3bcdp+1, 0x1.7f910d768cfbp+1,  0x1.965fea53d6e3dp+1,
    0x1.ae89f995ad3adp+1, 0x1.c823e074ec129p+1, 0x1.e3437e7101344p+1, 0x1p+2,
    0x1.0f38f92d97963p+2, 0x1.1f59ac3c7d6bfp+2, 0x1.306fe0a31b715p+2, 0x1.428a2f98d728bp+2,
    0x1.55b8108f0ec5dp+2, 0x1.6a09e667f3bcdp+2, 0x1.7f910d768cfb1p+2, 0x1.965fea53d6e3cp+2,
    0x1.ae89f995ad3adp+2, 0x1.c823e074ec12ap+2, 0x1.e3437e7101343p+2, 0x1p+3,
    0x1.0f38f92d97963p+3, 0x1.1f59ac3c7d6bfp+3, 0x1.306fe0a31b715p+3, 0x1.428a2f98d728bp+3,
    0x1.55b8108f0ec5dp+3, 0x1.6a09e667f3bcdp+3, 0x1.7f910d768cfb1p+3, 0x1.965fea53d6e3cp+3,
    0x1.ae89f995ad3adp+3, 0x1.c823e074ec12ap+3, 0x1.e3437e7101343p+3, 0x1p+4,
    0x1.0f38f92d97962p+4, 0x1.1f59ac3c7d6c1p+4, 0x1.306fe0a31b715p+4, 0x1.428a2f98d728ap+4,
    0x1.55b8108f0ec5fp+4, 0x1.6a09e667f3bcdp+4, 0x1.7f910d768cfafp+4, 0x1.965fea53d6e3ep+4,
    0x1.ae89f995ad3adp+4, 0x1.c823e074ec128p+4, 0x1.e3437e7101345p+4, 0x1p+5,
    0x1.0f38f92d97962p+5, 0x1.1f59ac3c7d6c1p+5, 0x1.306fe0a31b715p+5, 0x1.428a2f98d728ap+5,
    0x1.55b8108f0ec5fp+5, 0x1.6a09e667f3bcdp+5, 0x1.7f910d768cfafp+5, 0x1.965fea53d6e3ep+5,
    0x1.ae89f995ad3adp+5, 0x1.c823e074ec128p+5, 0x1.e3437e7101345p+5, 0x1p+6,
    0x1.0f38f92d97962p+6, 0x1.1f59ac3c7d6c1p+6, 0x1.306fe0a31b715p+6, 0x1.428a2f98d728ap+6,
    0x1.55b8108f0ec5fp+6, 0x1.6a09e667f3bcdp+6, 0x1.7f910d768cfafp+6, 0x1.965fea53d6e3ep+6,
    0x1.ae89f995ad3adp+6, 0x1.c823e074ec128p+6, 0x1.e3437e7101345p+6, 0x1p+7,
    0x1.0f38f92d97962p+7, 0x1.1f59ac3c7d6c1p+7, 0x1.306fe0a31b715p+7, 0x1.428a2f98d728ap+7,
    0x1.55b8108f0ec5fp+7, 0x1.6a09e667f3bcdp+7, 0x1.7f910d768cfafp+7, 0x1.965fea53d6e3ep+7,
    0x1.ae89f995ad3adp+7, 0x1.c823e074ec128p+7, 0x1.e3437e7101345p+7,
};

}  // namespace

NoteTable CalibratedNotes(std::uint32_t freq, std::uint32_t note) {
  NoteTable t{};
  for (int i = 0; i < kNoteCount; ++i) {
    const double ratio =
        kSemitoneRatios[static_cast<std::size_t>(i - static_cast<int>(note) + kNoteCount - 1)];
    // Positive, so the conversion's truncation is the floor.
    const double f = static_cast<double>(freq) * ratio;
    t[static_cast<std::size_t>(i)] = f >= 65536.0 ? 0xFFFF : static_cast<std::uint16_t>(f);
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
