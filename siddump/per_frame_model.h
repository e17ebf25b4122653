// SPDX-License-Identifier: MIT
// The per-frame run model around the 6502: init and play calls, the rules that end a call, the fake
// raster during init and the instruction limit. $D000-$DFFF is I/O or RAM as the $01 port
// says, as on a C64; the I/O area has no chips behind it (reads give what was last written),
// and no character ROM is shown: where a C64 shows it, the RAM is seen.
//
//   siddump::PerFrameModel m;
//   siddump::PlaceTune(tune, m.cpu.mem);
//   m.Placed();
//   m.Init(tune.init_address(), subtune);
//   siddump::CallResult r = m.Play(play_address);  // r.cycles for the cycles column
//   siddump::ReadSidRegisters(m.io() + 0x400);       // the SID's registers
#ifndef SIDDUMP_PER_FRAME_MODEL_H_
#define SIDDUMP_PER_FRAME_MODEL_H_

#include <array>
#include <cstdint>

#include "siddump/cpu/cpu6502.h"
#include "siddump/gate_watch.h"

namespace siddump {

// Instructions a call may execute before it counts as running away.
inline constexpr std::uint32_t kInstructionLimit = 1'048'576;

enum class CallEnd {
  kReturned,  // RTS or RTI at SP = $FF, or (play only) the KERNAL handler exit
  kBrk,       // a BRK anywhere: the call ends there; whether a tune may do so is the run's
              // question (its own vectors may handle it)
  kLimit,     // instruction_limit instructions without an end
  kJam,       // a JAM opcode; opcode and pc say which and where
};

struct CallResult {
  CallEnd end = CallEnd::kReturned;
  std::uint32_t cycles = 0;        // of the executed instructions, the ending one included
  std::uint32_t instructions = 0;  // executed, the ending one not included
  std::uint16_t pc = 0;            // where the call ended
  std::uint8_t opcode = 0;         // the opcode at pc
};

// Init's raster, `ticks` instructions on from `control` ($D011) and `line` ($D012). During init
// the raster moves on its own, one line per instruction, so that waits for a line and the usual
// SID-model and PAL/NTSC detection loops end: line $FF wraps to 0 and sets bit 8 (bit 7 of
// $D011), which line $38 clears again, restarting at 0.
void AdvanceInitRaster(std::uint8_t& control, std::uint8_t& line, std::uint32_t ticks);

class PerFrameModel {
 public:
  Cpu6502 cpu;
  std::uint32_t instruction_limit = kInstructionLimit;  // per call; smaller when fuzzing
  // When set, play calls report every write to a voice's control register here, so that a
  // gate switched on and off again within one call is seen.
  GateWatch* gate_watch = nullptr;

  // PC = address, A = subtune, X = Y = 0, status clear, SP = $FF; the fake raster runs after
  // every instruction.
  CallResult Init(std::uint16_t address, std::uint8_t subtune);

  // PC = address, A = X = Y = 0, status clear, SP = $FF. Also ends when PC reaches $EA31 or
  // $EA81 while the KERNAL is not banked out (($01 AND 7) != 5): the usual exit of an interrupt
  // handler installed through the KERNAL vector.
  CallResult Play(std::uint16_t address);

  // The play address of a tune with play address 0, read after init from the vector the tune
  // will have installed: $FFFE with the KERNAL banked out, else $0314.
  std::uint16_t InterruptVector() const;

  // After the tune's bytes were placed in cpu.mem: the RAM under the I/O area holds them as
  // well (a loader writes RAM), and the I/O area what memory held there (the long-standing
  // run model's one flat memory).
  void Placed();

  // The I/O area $D000-$DFFF, whether banked in or not.
  const std::uint8_t* io() const {
    return io_visible_ ? cpu.mem.data() + kIoStart : hidden_.data();
  }
  std::uint8_t* io() { return io_visible_ ? cpu.mem.data() + kIoStart : hidden_.data(); }

  // A write to $00 or $01 may have changed the banking: cpu.mem then gets the other view of
  // $D000-$DFFF. Also called at the start of every call, for memory set from outside.
  void PortWritten();

  static constexpr std::uint16_t kIoStart = 0xD000;

 private:
  template <bool kInit, typename Host>
  CallResult Run(Host& host, std::uint16_t address, std::uint8_t a);

  // $D000-$DFFF as not seen by the CPU: the RAM while the I/O area is in, else the I/O area.
  std::array<std::uint8_t, 0x1000> hidden_{};
  bool io_visible_ = true;
};

}  // namespace siddump

#endif  // SIDDUMP_PER_FRAME_MODEL_H_
