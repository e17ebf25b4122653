// The run model around the 6502: init and play calls, the rules that end a call, the fake
// raster during init and the instruction limit.
//
//   siddump::Machine m;
//   siddump::PlaceTune(tune, m.cpu.mem);
//   m.Init(tune.init_address(), subtune);
//   siddump::CallResult r = m.Play(play_address);  // r.cycles for the cycles column
#ifndef SIDDUMP_MACHINE_H_
#define SIDDUMP_MACHINE_H_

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

class Machine {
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

 private:
  template <bool kInit, typename Host>
  CallResult Run(Host& host, std::uint16_t address, std::uint8_t a);
};

}  // namespace siddump

#endif  // SIDDUMP_MACHINE_H_
