// SPDX-License-Identifier: MIT
#include "siddump/run.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "siddump/messages.h"
#include "siddump/notes.h"
#include "siddump/output.h"
#include "siddump/per_frame_model.h"
#include "siddump/real_time_model.h"
#include "siddump/table.h"
#include "siddump/tune.h"
#include "siddump/writer.h"

namespace siddump {
namespace {

std::string Hex4(unsigned v) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", v);
  return text;
}

std::string JamText(const CallResult& r) { return OpcodeAt(r.opcode, r.pc); }

// One line on standard error; a failure to write it has nowhere left to be told.
void Say(Output& err, std::string line) {
  line += '\n';
  static_cast<void>(err.Write(line));
}

void Warn(Output& err, std::string_view text) {
  Say(err, std::string(msg::kWarningPrefix) + std::string(text));
}

// Which chip's registers the table shows: its index (0 for $D400) and address.
struct Chip {
  int index = 0;
  std::uint16_t address = tovarel::kFirstSidAddress;
};

// Lines of the preamble, each at most a few dozen characters. `drive` names what plays the
// tune in real time, or is empty for the per-frame calls. Line 3 names a chip other than the
// first, so that a table of chip 1 reads as it always did.
void Preamble(Writer& w, const Tune& tune, const Options& o, std::uint16_t middle_c,
              const Chip& chip, std::string_view drive) {
  char chip_text[40] = "";
  if (chip.index != 0) {
    std::snprintf(chip_text, sizeof chip_text, ", SID chip %d at $%04X", chip.index + 1,
                  unsigned{chip.address});
  }
  char text[360];
  const int n =
      std::snprintf(text, sizeof text,
                    "Load address: $%04X Init address: $%04X Play address: $%04X\n"
                    "Calling initroutine with subtune %" PRId32
                    "\n"
                    "Calling playroutine for %" PRIu64 " frames, starting from frame %" PRIu32
                    "%s%.*s\n"
                    "Middle C frequency is $%04X\n\n",
                    unsigned{tune.load}, unsigned{tune.init}, unsigned{tune.play},
                    static_cast<std::int32_t>(o.subtune), o.frames(), o.first_frame, chip_text,
                    static_cast<int>(drive.size()), drive.data(), unsigned{middle_c});
  w.Append(std::string_view(text, static_cast<std::size_t>(n)));
}

// A BRK in the play routine that no vector of the tune's own takes: in the first frame a
// fault, after frames of output the tune's end (a player that runs past its data once its
// notes are done), which keeps the table so far and says where it ended.
void BrkInPlay(std::uint16_t pc, std::uint64_t frame, Output& err) {
  if (frame == 0) throw Error(std::string(msg::kBrkInPlay) + "$" + Hex4(pc));
  Warn(err, msg::BrkEndsText('$' + Hex4(pc), frame));
}

// Line 3's words for the real-time machine: which C64 (PAL, or NTSC for a tune written for
// it) and what drives the play routine.
std::string DriveText(const RealTimeModel& c64) {
  std::string text = ", real-time ";
  text += c64.timing().name;
  switch (c64.drive()) {
    case RealTimeModel::Drive::kRaster:
      return text + " C64: play from a raster interrupt";
    case RealTimeModel::Drive::kCiaTimer:
      return text + " C64: play on CIA 1 timer A interrupts";
    default:
      return text + " C64: the tune's own interrupts";
  }
}

// A table line per frame of the table (C64Timing) from a machine that keeps C64 time.
void DumpRealTime(const Tune& tune, const Options& o, const Chip& chip, bool cia_timed,
                  const NoteTable& notes, Writer& w, Output& err) {
  const auto c64 = std::make_unique<RealTimeModel>(tune);
  GateWatch gates(chip.address);
  if (o.gate_ons_in_frame) c64->gate_watch = &gates;
  c64->Start(static_cast<std::uint8_t>(o.subtune), cia_timed);
  if (c64->init_limited()) Warn(err, msg::kInitLimit);
  Preamble(w, tune, o, notes[kMiddleC], chip, DriveText(*c64));
  TablePrinter table(o, notes, w);
  table.Headings();
  const std::uint64_t frames = std::uint64_t{o.first_frame} + o.frames();
  for (std::uint64_t frame = 0; frame < frames; ++frame) {
    c64->RunFrame();
    if (c64->brk_in_play() != RealTimeModel::kNoBrk) {
      BrkInPlay(static_cast<std::uint16_t>(c64->brk_in_play()), frame, err);
      break;
    }
    const unsigned gate_ons = gates.Take();  // none unless watched
    if (frame >= o.first_frame) {
      table.Frame(c64->sid(chip.index), c64->frame_cycles(), gate_ons);
    }
  }
}

// A table line per play call, init and play called directly as the long-standing program did.
void DumpPerFrame(const Tune& tune, const Options& o, const Chip& chip, const NoteTable& notes,
                  Writer& w, Output& err) {
  // The machine holds 64 KB of memory: on the heap, not the stack.
  const auto machine = std::make_unique<PerFrameModel>();
  PlaceTune(tune, machine->cpu.mem);
  machine->Placed();
  GateWatch gates(chip.address);
  if (o.gate_ons_in_frame) machine->gate_watch = &gates;

  Preamble(w, tune, o, notes[kMiddleC], chip, {});
  TablePrinter table(o, notes, w);
  table.Headings();

  // A BRK ends a call; for a tune that brings its own interrupt vectors (RSID, play address 0)
  // that is its way out of the handler, for any other it is a fault: no C64 plays on after it.
  const bool brk_is_fault = !tune.rsid && tune.play != 0;
  const CallResult init = machine->Init(tune.init_address(), static_cast<std::uint8_t>(o.subtune));
  if (init.end == CallEnd::kJam) {
    throw Error(std::string(msg::kJamInInit) + JamText(init));
  }
  if (init.end == CallEnd::kBrk && brk_is_fault) {
    throw Error(std::string(msg::kBrkInInit) + "$" + Hex4(init.pc));
  }
  if (init.end == CallEnd::kLimit) Warn(err, msg::kInitLimit);

  std::uint16_t play = tune.play;
  if (play == 0) {
    Warn(err, msg::kPlayAddressZero);
    play = machine->InterruptVector();
    // A vector still $0000 is no handler: init set none, and calling zero page every frame
    // would only dump a silent table.
    if (play == 0) throw Error(std::string(msg::kNoPlayRoutine));
    Say(err, std::string(msg::kNewPlayAddress) + Hex4(play));
  }

  const std::uint64_t calls = std::uint64_t{o.first_frame} + o.frames();
  // The play calls together may take twice the cycles that a C64 has in the dumped time: a
  // routine busy up to its instruction limit in every call stops after a few hundred calls,
  // seconds of our time rather than minutes, and no tune that a C64 plays comes near it.
  const std::uint64_t budget = 2 * std::uint64_t{kFrameCycles} * calls;
  std::uint64_t used = 0;
  for (std::uint64_t frame = 0; frame < calls; ++frame) {
    const CallResult r = machine->Play(play);
    if (r.end == CallEnd::kJam) throw Error(std::string(msg::kJamInPlay) + JamText(r));
    if (r.end == CallEnd::kLimit) throw Error(std::string(msg::kPlayLimit));
    if (r.end == CallEnd::kBrk && brk_is_fault) {
      BrkInPlay(r.pc, frame, err);
      break;
    }
    used += r.cycles;
    if (used > budget) throw Error(std::string(msg::kCpuBudget));
    const unsigned gate_ons = gates.Take();
    if (frame >= o.first_frame) {
      table.Frame(ReadSidRegisters(machine->io() + (chip.address - PerFrameModel::kIoStart)),
                  r.cycles, gate_ons);
    }
  }
}

int Dump(const Options& o, Output& out, Output& err) {
  const Tune tune = LoadTuneFile(o.sid_path);
  for (const std::string& line : HeaderWarnings(tune)) Warn(err, line);

  NoteTable notes = BuiltInNotes();
  if (o.calib_freq != 0) {
    const std::uint32_t note = o.calib_note & ~0x80u;
    if (note < kNoteCount) {
      notes = CalibratedNotes(o.calib_freq, note);
    } else {
      Warn(err, msg::kCalibrationNote);
    }
  }

  if (tune.basic_program()) throw Error(std::string(msg::kBasicTune));
  const int chips = tune.chips.count;
  if (o.chip > static_cast<std::uint32_t>(chips)) {
    throw Error(msg::NoSuchChipText(chips, o.chip));
  }
  Chip chip;
  if (o.chip > 1) {
    chip.index = static_cast<int>(o.chip) - 1;
    chip.address = tune.chips.address[static_cast<std::size_t>(chip.index)];
  } else if (o.chip == 0 && chips > 1) {
    Warn(err, msg::FirstChipOnlyText(chips));
  }
  const std::uint32_t song = (o.subtune & 0xFF) + 1;
  if (song > tune.songs) {
    Warn(err, msg::SongBeyondText(static_cast<int>(song), static_cast<int>(tune.songs)));
  }
  const bool cia_timed = tune.cia_timed(song);
  // A tune written for NTSC plays at its speed only on an NTSC C64: 60 frames a second, a
  // faster clock for its timers. The per-frame calls are the long-standing program's, 50 a
  // second whatever the clock.
  const bool real_time =
      o.run_model == RunModel::kRealTime ||
      (o.run_model == RunModel::kAuto && (tune.rsid || cia_timed || tune.play == 0 || tune.ntsc()));

  Writer w(out);
  try {
    if (real_time) {
      DumpRealTime(tune, o, chip, cia_timed, notes, w, err);
    } else {
      DumpPerFrame(tune, o, chip, notes, w, err);
    }
  } catch (const Error&) {
    w.Flush();  // the lines before the error are the table so far
    throw;
  }
  w.Flush();
  errno = 0;
  const bool flushed = out.Flush();
  if (w.failed() || !flushed) {
    const int error = w.failed() ? w.error() : errno;
    throw Error(std::string(msg::kWriteFailed) +
                (error != 0 ? ": " + std::string(std::strerror(error)) : std::string()));
  }
  return 0;
}

}  // namespace

int Run(const Options& options, Output& out, Output& err) {
  try {
    return Dump(options, out, err);
  } catch (const Error& e) {
    Say(err, std::string(msg::kErrorPrefix) + e.what());
    return 1;
  }
}

}  // namespace siddump
