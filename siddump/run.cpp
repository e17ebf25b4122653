#include "siddump/run.h"

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>

#include "siddump/machine.h"
#include "siddump/messages.h"
#include "siddump/notes.h"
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

std::string JamText(const CallResult& r) {
  char text[40];
  std::snprintf(text, sizeof text, "opcode $%02X at $%04X", r.opcode, r.pc);
  return text;
}

void Warn(std::ostream& err, std::string_view text) { err << msg::kWarningPrefix << text << '\n'; }

// Lines of the preamble, each at most a few dozen characters.
void Preamble(Writer& w, const Tune& tune, const Options& o, std::uint16_t middle_c) {
  char text[256];
  const int n = std::snprintf(
      text, sizeof text,
      "Load address: $%04X Init address: $%04X Play address: $%04X\n"
      "Calling initroutine with subtune %" PRId32
      "\n"
      "Calling playroutine for %" PRIu64 " frames, starting from frame %" PRIu32
      "\n"
      "Middle C frequency is $%04X\n\n",
      unsigned{tune.load}, unsigned{tune.init}, unsigned{tune.play},
      static_cast<std::int32_t>(o.subtune), o.frames(), o.first_frame, unsigned{middle_c});
  w.Append(std::string_view(text, static_cast<std::size_t>(n)));
}

int Dump(const Options& o, std::ostream& out, std::ostream& err) {
  const Tune tune = LoadTuneFile(o.sid_path);

  NoteTable notes = BuiltInNotes();
  if (o.calib_freq != 0) {
    const std::uint32_t note = o.calib_note & ~0x80u;
    if (note < kNoteCount) {
      notes = CalibratedNotes(o.calib_freq, note);
    } else {
      Warn(err, msg::kCalibrationNote);
    }
  }

  // The machine holds 64 KB of memory: on the heap, not the stack.
  const auto machine = std::make_unique<Machine>();
  PlaceTune(tune, machine->cpu.mem);

  Writer w(out);
  Preamble(w, tune, o, notes[kMiddleC]);
  TablePrinter table(o, notes, w);
  table.Headings();

  const CallResult init = machine->Init(tune.init_address(), static_cast<std::uint8_t>(o.subtune));
  if (init.end == CallEnd::kJam) {
    w.Flush();
    throw Error(std::string(msg::kJamInInit) + JamText(init));
  }
  if (init.end == CallEnd::kLimit) Warn(err, msg::kInitLimit);

  std::uint16_t play = tune.play;
  if (play == 0) {
    Warn(err, msg::kPlayAddressZero);
    play = machine->InterruptVector();
    err << msg::kNewPlayAddress << Hex4(play) << '\n';
  }

  const std::uint64_t calls = std::uint64_t{o.first_frame} + o.frames();
  for (std::uint64_t frame = 0; frame < calls; ++frame) {
    const CallResult r = machine->Play(play);
    if (r.end != CallEnd::kReturned) {
      w.Flush();
      if (r.end == CallEnd::kJam) throw Error(std::string(msg::kJamInPlay) + JamText(r));
      throw Error(std::string(msg::kPlayLimit));
    }
    if (frame >= o.first_frame) table.Frame(ReadSid(machine->cpu.mem), r.cycles);
  }
  w.Flush();
  out.flush();
  if (!out) throw Error(std::string(msg::kWriteFailed));
  return 0;
}

}  // namespace

int Run(const Options& options, std::ostream& out, std::ostream& err) {
  try {
    return Dump(options, out, err);
  } catch (const Error& e) {
    err << msg::kErrorPrefix << e.what() << '\n';
    return 1;
  }
}

}  // namespace siddump
