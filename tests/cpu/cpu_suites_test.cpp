// SPDX-License-Identifier: MIT
// The public 6502 test suites in the shared folder, run against Cpu6502: Klaus Dormann's
// functional and decimal tests, and the single-step tests (one file per opcode). They skip
// with a message where the folder is absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "siddump/cpu/cpu6502.h"
#include "single_step_json.h"

namespace {

namespace fs = std::filesystem;
using siddump::AddrMode;
using siddump::Cpu6502;
using siddump::kOpcodes;

fs::path SuiteDir() { return fs::path(TOVAREL_SHARED_DIR) / "cpu-tests"; }

// Reads a whole file; an empty result with *ok = false on any failure.
std::vector<std::uint8_t> ReadBytes(const fs::path& path, bool* ok) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  *ok = in.good() || in.eof();
  return bytes;
}

// Runs until the CPU loops on one instruction (pc unchanged after a step), pc reaches `stop`,
// or the step budget runs out. Returns the number of steps.
std::uint64_t RunUntilTrapped(Cpu6502& cpu, int stop, std::uint64_t budget) {
  std::uint64_t steps = 0;
  while (steps < budget && cpu.pc != stop) {
    const std::uint16_t before = cpu.pc;
    cpu.Step();
    ++steps;
    if (cpu.pc == before) break;
  }
  return steps;
}

// Both tests need a few tens of millions of instructions; the budget only stops a runaway.
constexpr std::uint64_t kStepBudget = 200'000'000;

// The functional test is run through both ways of driving the CPU: Step, one instruction at a
// time with the registers in the object, and Run, which keeps them out of memory between
// instructions. Both must reach the suite's success loop.
enum class Drive { kStep, kRun };

void PrintTo(Drive drive, std::ostream* os) { *os << (drive == Drive::kStep ? "Step" : "Run"); }

// Runs until the first instruction that loops on itself; returns the number of instructions.
std::uint64_t RunToSelfLoop(Cpu6502& cpu, Drive drive) {
  if (drive == Drive::kStep) return RunUntilTrapped(cpu, -1, kStepBudget);
  int last_pc = -1;
  std::uint64_t cycles = 0;
  return cpu.Run(
      static_cast<std::uint32_t>(kStepBudget), cycles,
      [&](std::uint16_t pc, std::uint8_t) {
        const bool same = pc == last_pc;
        last_pc = pc;
        return !same;
      },
      [] {});
}

class KlausDormannFunctional : public testing::TestWithParam<Drive> {};

TEST_P(KlausDormannFunctional, ReachesSuccessLoop) {
  const fs::path path = SuiteDir() / "6502_functional_test.bin";
  if (!fs::exists(path)) GTEST_SKIP() << "no " << path << ": CPU suite folder absent";
  bool ok = false;
  const std::vector<std::uint8_t> image = ReadBytes(path, &ok);
  ASSERT_TRUE(ok) << "cannot read " << path;
  ASSERT_EQ(image.size(), 65536u);
  auto cpu = std::make_unique<Cpu6502>();
  std::copy(image.begin(), image.end(), cpu->mem.begin());
  cpu->pc = 0x0400;  // code start; the image's reset vector points elsewhere
  const std::uint64_t steps = RunToSelfLoop(*cpu, GetParam());
  // On failure, the trap address leads to the failed check in 6502_functional_test.lst.
  char where[64];
  std::snprintf(where, sizeof where, "trapped at $%04X, test $%02X, after %llu steps", cpu->pc,
                cpu->mem[0x0200], static_cast<unsigned long long>(steps));
  EXPECT_EQ(cpu->pc, 0x3469) << where;
  EXPECT_EQ(cpu->mem[0x0200], 0xF0) << where;
  EXPECT_FALSE(cpu->jammed()) << where;
}

INSTANTIATE_TEST_SUITE_P(BothDrives, KlausDormannFunctional,
                         testing::Values(Drive::kStep, Drive::kRun),
                         [](const testing::TestParamInfo<Drive>& info) {
                           return info.param == Drive::kStep ? std::string("Step")
                                                             : std::string("Run");
                         });

TEST(KlausDormann, DecimalTestReportsNoError) {
  const fs::path path = SuiteDir() / "6502_decimal_test.bin";
  if (!fs::exists(path)) GTEST_SKIP() << "no " << path << ": CPU suite folder absent";
  bool ok = false;
  const std::vector<std::uint8_t> code = ReadBytes(path, &ok);
  ASSERT_TRUE(ok) << "cannot read " << path;
  ASSERT_EQ(code.size(), 234u);
  auto cpu = std::make_unique<Cpu6502>();
  std::copy(code.begin(), code.end(), cpu->mem.begin() + 0x0200);
  cpu->pc = 0x0200;
  // DONE at $024B holds $DB, a 65C02 STP; on the NMOS part it would run on as DCP abs,Y.
  constexpr int kDone = 0x024B;
  RunUntilTrapped(*cpu, kDone, kStepBudget);
  ASSERT_EQ(cpu->pc, kDone);
  // ERROR at $0B; on failure N1, N2 at $00, $01 and Y (carry in) name the case.
  EXPECT_EQ(cpu->mem[0x000B], 0) << "first failing case: N1=$" << std::hex << int{cpu->mem[0x0000]}
                                 << " N2=$" << int{cpu->mem[0x0001]} << " carry=" << int{cpu->y};
}

// --- Single-step tests -------------------------------------------------------------------

// Whether the instruction at the state's pc indexes across a page (the cases where the
// superseded files store values from a faulty model).
bool CrossesPage(const Cpu6502& cpu) {
  const std::uint8_t op = cpu.mem[cpu.pc];
  const std::uint8_t lo = cpu.mem[static_cast<std::uint16_t>(cpu.pc + 1)];
  const std::uint8_t hi = cpu.mem[static_cast<std::uint16_t>(cpu.pc + 2)];
  std::uint16_t base = 0;
  std::uint8_t index = 0;
  switch (kOpcodes[op].mode) {
    case AddrMode::kAbsoluteX:
      base = static_cast<std::uint16_t>(lo | hi << 8);
      index = cpu.x;
      break;
    case AddrMode::kAbsoluteY:
      base = static_cast<std::uint16_t>(lo | hi << 8);
      index = cpu.y;
      break;
    case AddrMode::kIndirectY:
      base =
          static_cast<std::uint16_t>(cpu.mem[lo] | cpu.mem[static_cast<std::uint8_t>(lo + 1)] << 8);
      index = cpu.y;
      break;
    default:
      return false;
  }
  return ((base + index) & 0xFF00) != (base & 0xFF00);
}

struct FileResult {
  int cases = 0;
  int checked = 0;  // cases compared (superseded files leave out page crossings)
  std::vector<std::string> failures;
};

// How a file's cases are compared.
enum class Check {
  kFull,        // registers, memory, cycle count
  kSuperseded,  // registers and memory, and only where no page is crossed
  kJam,         // registers and memory; Step returns 0 by contract, the files list 3 cycles
};

void RunFile(const fs::path& path, Check check, FileResult* result) {
  std::ifstream in(path);
  if (!in) {
    result->failures.push_back("cannot open " + path.string());
    return;
  }
  static const std::array<std::uint8_t, 65536> kZero{};
  auto cpu = std::make_unique<Cpu6502>();  // memory stays all zero between cases
  std::string line;
  cpu_test::SingleStepCase c;
  std::string error;
  int line_no = 0;
  constexpr std::size_t kMaxReported = 8;
  auto fail = [&](const std::string& what) {
    if (result->failures.size() < kMaxReported) {
      result->failures.push_back("\"" + c.name + "\" (line " + std::to_string(line_no) +
                                 "): " + what);
    } else if (result->failures.size() == kMaxReported) {
      result->failures.push_back("... further failures not shown");
    }
  };
  while (std::getline(in, line)) {
    ++line_no;
    if (line.empty()) continue;
    if (!cpu_test::ParseSingleStepCase(line, &c, &error)) {
      c.name = "?";
      fail("unreadable: " + error);
      continue;
    }
    ++result->cases;
    cpu->Reset();
    cpu->pc = c.initial.pc;
    cpu->sp = c.initial.s;
    cpu->a = c.initial.a;
    cpu->x = c.initial.x;
    cpu->y = c.initial.y;
    cpu->p = c.initial.p;
    for (const auto& [addr, value] : c.initial.ram) cpu->mem[addr] = value;

    const bool skip = check == Check::kSuperseded && CrossesPage(*cpu);
    const int cycles = cpu->Step();
    if (!skip) {
      ++result->checked;
      const auto& f = c.final_state;
      char text[160];
      if (cpu->pc != f.pc || cpu->sp != f.s || cpu->a != f.a || cpu->x != f.x || cpu->y != f.y ||
          cpu->p != f.p) {
        std::snprintf(text, sizeof text,
                      "registers pc=%04X s=%02X a=%02X x=%02X y=%02X p=%02X, expected "
                      "pc=%04X s=%02X a=%02X x=%02X y=%02X p=%02X",
                      cpu->pc, cpu->sp, cpu->a, cpu->x, cpu->y, cpu->p, f.pc, f.s, f.a, f.x, f.y,
                      f.p);
        fail(text);
      }
      for (const auto& [addr, value] : f.ram) {
        if (cpu->mem[addr] != value) {
          std::snprintf(text, sizeof text, "memory $%04X = %02X, expected %02X", addr,
                        cpu->mem[addr], value);
          fail(text);
        }
      }
      if (check == Check::kFull && cycles != c.cycles) {
        fail("cycles " + std::to_string(cycles) + ", expected " + std::to_string(c.cycles));
      }
      if (check == Check::kJam && !cpu->jammed()) fail("not jammed");
      // Addresses not listed must stay untouched: clear the listed ones and compare the rest.
      for (const auto& [addr, value] : c.initial.ram) cpu->mem[addr] = 0;
      for (const auto& [addr, value] : f.ram) cpu->mem[addr] = 0;
      if (cpu->mem != kZero) {
        const auto it = std::mismatch(cpu->mem.begin(), cpu->mem.end(), kZero.begin()).first;
        std::snprintf(text, sizeof text, "wrote unlisted address $%04X",
                      static_cast<unsigned>(it - cpu->mem.begin()));
        fail(text);
        cpu->mem.fill(0);
      }
    } else {
      cpu->mem.fill(0);
    }
  }
  if (in.bad()) result->failures.push_back("read error in " + path.string());
}

class SingleStep : public testing::TestWithParam<int> {};

TEST_P(SingleStep, MatchesRecordedState) {
  const int opcode = GetParam();
  char file[16];
  std::snprintf(file, sizeof file, "%02x.jsonl", opcode);
  const fs::path dir = SuiteDir() / "single-step-6502";
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no " << dir << ": single-step suite absent";

  Check check = Check::kFull;
  fs::path path = dir / file;
  // Exceptions where the recorded data and the chip disagree:
  // - superseded/ holds the opcodes whose data upstream later corrected. NOP abs ($0C) is
  //   recorded with 3 cycles (the chip takes 4) and NOP abs,X ($1C $3C $5C $7C $DC $FC) never
  //   with the page-cross cycle; SHA, TAS, SHY, SHX ($93 $9B $9C $9E $9F) on a page cross
  //   store reg AND (final address high byte + 1) at the final address, where the chip uses
  //   the base address's high byte and writes to the page given by the stored value. So only
  //   registers and memory are compared, and only where no page is crossed.
  // - JAM ($02 $12 ... $F2): the files list the 3 bus cycles before the lock-up; Step
  //   returns 0 for an instruction that never completes. Registers and memory are compared.
  if (fs::exists(dir / "superseded" / file)) {
    check = Check::kSuperseded;
    path = dir / "superseded" / file;
  } else if (siddump::IsJam(static_cast<std::uint8_t>(opcode))) {
    check = Check::kJam;
  }
  if (!fs::exists(path)) GTEST_SKIP() << "no " << path;

  FileResult result;
  RunFile(path, check, &result);
  for (const std::string& f : result.failures) ADD_FAILURE() << file << ": " << f;
  EXPECT_GT(result.cases, 0) << file << " holds no cases";
  RecordProperty("cases", result.cases);
  RecordProperty("checked", result.checked);
}

INSTANTIATE_TEST_SUITE_P(Opcodes, SingleStep, testing::Range(0, 256),
                         [](const testing::TestParamInfo<int>& info) {
                           char name[24];
                           std::snprintf(name, sizeof name, "op%02X_%.3s", info.param,
                                         kOpcodes[info.param].mnemonic.data());
                           return std::string(name);
                         });

}  // namespace
