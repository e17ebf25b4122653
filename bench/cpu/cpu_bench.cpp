// SPDX-License-Identifier: MIT
// Emulated instructions per second of Cpu6502::Step on two endless loops. The play routines
// of the shared tunes take about 20 to 1,250 instructions per call, so a 900-second dump
// (45,000 calls) is up to 56 million instructions; done inside 50 ms, that asks for about a
// billion instructions per second from the whole program.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>

#include "siddump/cpu/cpu6502.h"

namespace {

using siddump::Cpu6502;

std::unique_ptr<Cpu6502> MakeCpu(std::uint16_t org, std::initializer_list<std::uint8_t> code) {
  auto cpu = std::make_unique<Cpu6502>();
  std::copy(code.begin(), code.end(), cpu->mem.begin() + org);
  cpu->pc = org;
  return cpu;
}

void RunSteps(benchmark::State& state, Cpu6502& cpu) {
  constexpr int kStepsPerIteration = 10'000;
  std::uint64_t cycles = 0;
  for (auto _ : state) {
    for (int i = 0; i < kStepsPerIteration; ++i) cycles += static_cast<unsigned>(cpu.Step());
    benchmark::DoNotOptimize(cpu.a);
  }
  if (cpu.jammed()) state.SkipWithError("the CPU jammed");
  state.SetItemsProcessed(state.iterations() * kStepsPerIteration);
  state.counters["emulated_cycles"] =
      benchmark::Counter(static_cast<double>(cycles), benchmark::Counter::kIsRate);
}

// A copy loop: load, add, store, count, branch.
void BM_TightLoop(benchmark::State& state) {
  auto cpu = MakeCpu(0x1000, {
                                 0xA2, 0x00,        // $1000 LDX #$00
                                 0xBD, 0x00, 0x20,  // $1002 LDA $2000,X
                                 0x69, 0x01,        // $1005 ADC #$01
                                 0x9D, 0x00, 0x21,  // $1007 STA $2100,X
                                 0xE8,              // $100A INX
                                 0xD0, 0xF5,        // $100B BNE $1002
                                 0x4C, 0x00, 0x10,  // $100D JMP $1000
                             });
  RunSteps(state, *cpu);
}
BENCHMARK(BM_TightLoop);

// Closer to a play routine: pointers through page 0, a subroutine, read-modify-write,
// decimal-mode arithmetic and an undocumented opcode.
std::unique_ptr<Cpu6502> MakeMixedLoop() {
  auto cpu = MakeCpu(0x1000, {
                                 0xA0, 0x00,        // $1000 LDY #$00
                                 0xB1, 0xF0,        // $1002 LDA ($F0),Y
                                 0x20, 0x20, 0x10,  // $1004 JSR $1020
                                 0x91, 0xF2,        // $1007 STA ($F2),Y
                                 0xC8,              // $1009 INY
                                 0xD0, 0xF6,        // $100A BNE $1002
                                 0xE6, 0xF4,        // $100C INC $F4
                                 0x4C, 0x00, 0x10,  // $100E JMP $1000
                             });
  const std::uint8_t sub[] = {
      0x18,              // $1020 CLC
      0xF8,              // $1021 SED
      0x6D, 0x00, 0x30,  // $1022 ADC $3000
      0xD8,              // $1025 CLD
      0x8D, 0x00, 0x30,  // $1026 STA $3000
      0x4A,              // $1029 LSR A
      0x2E, 0x01, 0x30,  // $102A ROL $3001
      0xC7, 0xF5,        // $102D DCP $F5
      0x60,              // $102F RTS
  };
  std::copy(std::begin(sub), std::end(sub), cpu->mem.begin() + 0x1020);
  cpu->mem[0xF1] = 0x20;  // ($F0) = $2000
  cpu->mem[0xF3] = 0x21;  // ($F2) = $2100
  return cpu;
}

void BM_MixedLoop(benchmark::State& state) {
  auto cpu = MakeMixedLoop();
  RunSteps(state, *cpu);
}
BENCHMARK(BM_MixedLoop);

// The mixed loop through Run, which keeps the registers in host registers between
// instructions; the hooks are as cheap as the dump's own (an opcode check before each one).
void BM_MixedLoopRun(benchmark::State& state) {
  auto cpu = MakeMixedLoop();
  constexpr std::uint32_t kStepsPerIteration = 10'000;
  std::uint64_t cycles = 0;
  const auto& mem = cpu->mem;
  for (auto _ : state) {
    cpu->Run(
        kStepsPerIteration, cycles, [&](std::uint16_t pc, std::uint8_t) { return mem[pc] != 0x00; },
        [] {});
    benchmark::DoNotOptimize(cpu->a);
  }
  if (cpu->jammed()) state.SkipWithError("the CPU jammed");
  state.SetItemsProcessed(state.iterations() * kStepsPerIteration);
  state.counters["emulated_cycles"] =
      benchmark::Counter(static_cast<double>(cycles), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixedLoopRun);

}  // namespace

BENCHMARK_MAIN();
