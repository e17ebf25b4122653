// SPDX-License-Identifier: MIT
// Any bytes as a SID file: the loader must accept or refuse them with siddump::Error, and an
// accepted tune runs a few frames into the table printer: on the per-frame model (with a small
// instruction limit), then on the real-time C64 (a few frames of C64 time, -g watching).
// Inputs are capped at 8 KiB: a header and more code than a short run can reach.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "siddump/output.h"
#include "siddump/per_frame_model.h"
#include "siddump/real_time_model.h"
#include "siddump/table.h"
#include "siddump/tune.h"

namespace {

// The table goes nowhere: the target looks for crashes and undefined behaviour only.
class NullOutput final : public siddump::Output {
 public:
  bool Write(std::string_view) override { return true; }
  bool Flush() override { return true; }
};

constexpr int kFrames = 8;
constexpr std::uint32_t kLimit = 20000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kMaxSize = 8192;
  if (size > kMaxSize) return 0;
  siddump::Tune tune;
  try {
    tune = siddump::ParseTune(std::span<const std::uint8_t>(data, size));
  } catch (const siddump::Error&) {
    return 0;
  }
  static const auto machine = std::make_unique<siddump::PerFrameModel>();
  siddump::PerFrameModel& m = *machine;
  m.instruction_limit = kLimit;
  m.cpu.Reset();
  siddump::PlaceTune(tune, m.cpu.mem);
  m.Placed();

  NullOutput out;
  siddump::Writer writer(out);
  siddump::Options options;
  options.cycles_column = true;
  options.spacing[0] = 3;
  options.spacing[1] = 2;
  options.pattern_spacing = 2;
  options.old_note_factor = 1 + (size & 3);  // the sticky lookup as well as the cached one
  siddump::TablePrinter table(options, siddump::BuiltInNotes(), writer);
  table.Headings();

  if (m.Init(tune.init_address(), 0).end != siddump::CallEnd::kJam) {
    const std::uint16_t play = tune.play != 0 ? tune.play : m.InterruptVector();
    for (int frame = 0; frame < kFrames; ++frame) {
      m.cpu.Reset();  // a jam stays until reset
      const siddump::CallResult r = m.Play(play);
      if (r.end != siddump::CallEnd::kReturned) break;
      table.Frame(siddump::ReadSidRegisters(m.io() + 0x400), r.cycles);
    }
  }

  // The real-time machine: a PSID's init gets a short limit, and each frame is 19,656 cycles.
  try {
    siddump::RealTimeModel c64(tune);
    c64.init_cycle_limit = 200'000;
    siddump::GateWatch gates;
    c64.gate_watch = &gates;
    c64.Start(0, (size & 4) != 0);
    siddump::TablePrinter real_time(options, siddump::BuiltInNotes(), writer);
    for (int frame = 0; frame < kFrames; ++frame) {
      c64.RunFrame();
      real_time.Frame(c64.sid(), c64.frame_cycles(), gates.Take());
    }
  } catch (const siddump::Error&) {
    // a JAM: the dump's error
  }
  writer.Flush();
  return 0;
}
