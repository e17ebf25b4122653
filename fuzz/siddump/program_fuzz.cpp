// SPDX-License-Identifier: MIT
// 6502 programs as tunes: a few control bytes choose a header that the loader accepts (PSID or
// RSID, version, load page, init and play addresses within the program, CIA or raster timing,
// extra SIDs, the sub-tune), and the rest of the input is the program, up to 8 KiB. Every input
// thus runs as code, on the per-frame model (with a small instruction limit) and then on the
// real-time C64 (a few frames of C64 time); the table printer takes the frames of both.
// The tune fuzz target, which feeds whole files, spends most inputs on the header checks.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "siddump/output.h"
#include "siddump/per_frame_model.h"
#include "siddump/real_time_model.h"
#include "siddump/table.h"
#include "siddump/tune.h"

namespace {

// The control bytes at the start of an input.
constexpr std::size_t kKind = 0;       // bits: see below
constexpr std::size_t kLoadPage = 1;   // load address = page * 256
constexpr std::size_t kInitAt = 2;     // 16 bits, little-endian: offset into the program
constexpr std::size_t kPlayAt = 4;     // 16 bits, little-endian: offset into the program
constexpr std::size_t kSubtune = 6;    // the init call's A
constexpr std::size_t kSecondSid = 7;  // the header's second SID byte (version 3 and later)
constexpr std::size_t kThirdSid = 8;   // the header's third SID byte (version 4)
constexpr std::size_t kControlSize = 9;
static_assert(kThirdSid + 1 == kControlSize);
constexpr std::size_t kMaxProgram = 8192;

// Bits of the kind byte.
constexpr std::uint8_t kRsid = 0x01;
constexpr std::uint8_t kPlayZero = 0x02;  // play address 0: the tune's own interrupt
constexpr std::uint8_t kCiaTimed = 0x04;  // song 1 timed by CIA 1
constexpr unsigned kVersionShift = 3;     // bits 3-4: version - 1
constexpr std::uint8_t kWatchGates = 0x20;

// Header offsets of the PSID/RSID format (big-endian fields), as the loader reads them.
constexpr std::size_t kHeaderV1 = siddump::psid::kHeaderSizeV1;
constexpr std::size_t kHeaderV2 = siddump::psid::kHeaderSizeV2;

void PutBe16(std::vector<std::uint8_t>& file, std::size_t at, unsigned value) {
  file[at] = static_cast<std::uint8_t>(value >> 8);
  file[at + 1] = static_cast<std::uint8_t>(value);
}

// The table goes nowhere: the target looks for crashes and undefined behaviour only.
class NullOutput final : public siddump::Output {
 public:
  bool Write(std::string_view) override { return true; }
  bool Flush() override { return true; }
};

constexpr int kFrames = 3;
constexpr std::uint32_t kLimit = 2000;  // instructions a per-frame call
constexpr std::uint64_t kInitCycles = 20'000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size <= kControlSize || size > kControlSize + kMaxProgram) return 0;
  const std::uint8_t kind = data[kKind];
  const unsigned version = 1 + ((kind >> kVersionShift) & 3);
  const unsigned load = unsigned{data[kLoadPage]} << 8;
  std::span<const std::uint8_t> program(data + kControlSize, size - kControlSize);
  // The data must end within memory; load address 0 in the header would take the first two
  // data bytes as the address, so page 0 loads at $0002 through the data's own address.
  if (load + program.size() > 0x10000) program = program.first(0x10000 - load);
  const auto offset = [&](std::size_t at) {
    return static_cast<unsigned>((data[at] | data[at + 1] << 8) % program.size());
  };
  const unsigned init = load + offset(kInitAt);
  const unsigned play = (kind & kPlayZero) ? 0 : load + offset(kPlayAt);

  const std::size_t header = version == 1 ? kHeaderV1 : kHeaderV2;
  std::vector<std::uint8_t> file(header, 0);
  file[0] = (kind & kRsid) ? 'R' : 'P';
  file[1] = 'S';
  file[2] = 'I';
  file[3] = 'D';
  PutBe16(file, siddump::psid::kVersion, version);
  PutBe16(file, siddump::psid::kDataOffset, static_cast<unsigned>(header));
  PutBe16(file, siddump::psid::kLoad, load);
  PutBe16(file, siddump::psid::kInit, init);
  PutBe16(file, siddump::psid::kPlay, play);
  PutBe16(file, siddump::psid::kSongs, 1);
  PutBe16(file, siddump::psid::kStartSong, 1);
  PutBe16(file, siddump::psid::kSpeed + 2, (kind & kCiaTimed) ? 1 : 0);
  if (version >= 3) file[siddump::psid::kSecondSid] = data[kSecondSid];
  if (version >= 4) file[siddump::psid::kThirdSid] = data[kThirdSid];
  if (load == 0) {
    // The data's own load address, $0002: right after the port.
    PutBe16(file, siddump::psid::kLoad, 0);
    file.push_back(0x02);
    file.push_back(0x00);
    if (program.size() > 0xFFFE) program = program.first(0xFFFE);
  }
  file.insert(file.end(), program.begin(), program.end());

  siddump::Tune tune;
  try {
    tune = siddump::ParseTune(file);
  } catch (const siddump::Error&) {
    std::abort();  // a header built to the format must load
  }
  (void)siddump::HeaderWarnings(tune);
  const std::uint8_t subtune = data[kSubtune];

  NullOutput out;
  siddump::Writer writer(out);
  siddump::Options options;
  options.cycles_column = true;
  options.spacing[0] = 3;
  options.spacing[1] = 2;
  options.pattern_spacing = 2;
  options.old_note_factor = 1 + (subtune & 3);

  // The per-frame model.
  static const auto machine = std::make_unique<siddump::PerFrameModel>();
  siddump::PerFrameModel& m = *machine;
  m.instruction_limit = kLimit;
  m.cpu.Reset();
  siddump::PlaceTune(tune, m.cpu.mem);
  m.Placed();
  siddump::GateWatch gates;
  m.gate_watch = (kind & kWatchGates) ? &gates : nullptr;
  {
    siddump::TablePrinter table(options, siddump::BuiltInNotes(), writer);
    table.Headings();
    if (m.Init(tune.init_address(), subtune).end != siddump::CallEnd::kJam) {
      const std::uint16_t address = tune.play != 0 ? tune.play : m.InterruptVector();
      for (int frame = 0; frame < kFrames; ++frame) {
        m.cpu.Reset();  // a jam stays until reset
        const siddump::CallResult r = m.Play(address);
        if (r.end == siddump::CallEnd::kJam || r.end == siddump::CallEnd::kLimit) break;
        table.Frame(siddump::ReadSidRegisters(m.io() + 0x400), r.cycles, gates.Take());
      }
    }
  }

  // The real-time C64.
  try {
    siddump::RealTimeModel c64(tune);
    c64.init_cycle_limit = kInitCycles;
    siddump::GateWatch real_time_gates;
    c64.gate_watch = (kind & kWatchGates) ? &real_time_gates : nullptr;
    c64.Start(subtune, tune.cia_timed(1));
    siddump::TablePrinter table(options, siddump::BuiltInNotes(), writer);
    for (int frame = 0; frame < kFrames; ++frame) {
      c64.RunFrame();
      table.Frame(c64.sid(), c64.frame_cycles(), real_time_gates.Take());
    }
  } catch (const siddump::Error&) {
    // a JAM, a BRK or a play call that does not return: the dump's errors
  }
  writer.Flush();
  return 0;
}
