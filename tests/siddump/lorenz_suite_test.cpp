// SPDX-License-Identifier: MIT
// Wolfgang Lorenz's C64 test suite (in the shared folder) on the real-time C64, one test per
// program. A small bench runs each program as a C64 would after LOAD and RUN: the PRG at
// $0801, the POKEs and the SYS of its BASIC line, and a few KERNAL routines over our stand-in:
// CHROUT ($FFD2) collects the text, GETIN ($FFE4) is where a failed program waits for a key,
// LOAD ($E16F) is where a passed one loads the next, and IOINIT ($FDA3) and RESTOR ($FD15) set
// the chips and the RAM vectors back between cases. The tests skip with a message where the
// shared folder is absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "siddump/error.h"
#include "siddump/real_time_model.h"
#include "siddump/tune.h"

namespace siddump {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

fs::path SuiteDir() { return fs::path(TOVAREL_SHARED_DIR) / "c64-tests" / "lorenz-2.15" / "bin"; }

// What becomes of a program here.
enum class Expect {
  kPass,
  kNotApplicable,  // needs parts of the C64 that a tune has no use for; `note` says which
  kKnownFailure,   // fails with `note` as its first message
};

struct SuiteCase {
  const char* name;
  Expect expect = Expect::kPass;
  const char* note = "";
};

void PrintTo(const SuiteCase& c, std::ostream* os) { *os << c.name; }

// What the program's BASIC line does before its machine code runs: its POKEs, then the SYS.
struct BasicLine {
  std::vector<std::pair<unsigned, std::uint8_t>> pokes;
  std::uint16_t sys = 0;  // 0: none
};

BasicLine ReadBasicLine(const Bytes& prg) {
  BasicLine line;
  // The first line's text starts after the load address, the link and the line number.
  std::size_t i = 2 + 4;
  const auto number = [&] {
    unsigned value = 0;
    while (i < prg.size() && prg[i] == ' ') ++i;
    while (i < prg.size() && prg[i] >= '0' && prg[i] <= '9') value = value * 10 + (prg[i++] - '0');
    return value;
  };
  constexpr std::uint8_t kPoke = 0x97, kSys = 0x9E;
  while (i < prg.size() && prg[i] != 0) {
    const std::uint8_t token = prg[i++];
    if (token == kPoke) {
      const unsigned address = number();
      if (i < prg.size() && prg[i] == ',') ++i;
      line.pokes.emplace_back(address & 0xFFFF, static_cast<std::uint8_t>(number()));
    } else if (token == kSys) {
      line.sys = static_cast<std::uint16_t>(number());
    }
  }
  return line;
}

// The screen codes the suite prints, as text: letters lower case, RETURN a new line, the
// cursor and colour codes left out.
char Ascii(std::uint8_t petscii) {
  if (petscii == 13) return '\n';
  if (petscii >= 0x41 && petscii <= 0x5A) return static_cast<char>(petscii - 0x41 + 'a');
  if (petscii >= 0xC1 && petscii <= 0xDA) return static_cast<char>(petscii - 0xC1 + 'A');
  if (petscii >= 0x20 && petscii <= 0x3F) return static_cast<char>(petscii);
  return 0;
}

// The lines printed after the program's own name, joined with " / ".
std::string Message(const std::string& text, std::string_view name) {
  std::string message;
  bool named = false;
  std::size_t from = 0;
  while (from <= text.size()) {
    std::size_t to = text.find('\n', from);
    if (to == std::string::npos) to = text.size();
    std::string line = text.substr(from, to - from);
    // Words are set apart by one space, however many the program printed.
    std::string words;
    for (const char ch : line) {
      if (ch != ' ' || (!words.empty() && words.back() != ' ')) words += ch;
    }
    if (!words.empty() && words.back() == ' ') words.pop_back();
    line = words;
    from = to + 1;
    if (line.empty()) continue;
    if (!named && line.find(name) != std::string::npos) {
      named = true;
      continue;
    }
    if (!message.empty()) message += " / ";
    message += line;
  }
  return message;
}

struct Outcome {
  bool passed = false;
  std::string message;  // of a program that did not pass
};

// Ten emulated minutes; the slowest program needs about a minute.
constexpr std::uint64_t kCycleBudget = 600ull * 985'248;

Outcome RunProgram(const Bytes& prg, std::string_view name) {
  if (prg.size() < 3 || (prg[0] | prg[1] << 8) != 0x0801) return {false, "not a PRG at $0801"};
  Tune tune;
  tune.rsid = true;
  tune.version = 2;
  tune.load = 0x0801;
  tune.data.assign(prg.begin() + 2, prg.end());
  const BasicLine line = ReadBasicLine(prg);
  if (line.sys == 0) return {false, "no SYS in the BASIC line"};
  tune.init = line.sys;
  RealTimeModel c64(tune);
  for (const auto& [address, value] : line.pokes) c64.cpu().mem[address] = value;

  const auto jump = [](unsigned call) {
    return Bytes{0x4C, static_cast<std::uint8_t>(RealTimeModel::kHostCall + call),
                 static_cast<std::uint8_t>((RealTimeModel::kHostCall + call) >> 8)};
  };
  constexpr unsigned kChrout = 0, kGetin = 1, kLoad = 2, kLinprt = 3;
  c64.PatchKernal(0xFFD2, jump(kChrout));
  c64.PatchKernal(0xFFE4, jump(kGetin));
  c64.PatchKernal(0xE16F, jump(kLoad));
  // BASIC's LINPRT ($BDCD), which prints the number in A (high) and X (low); RAM here, as the
  // machine has no BASIC ROM.
  const Bytes linprt = jump(kLinprt);
  std::copy(linprt.begin(), linprt.end(), c64.cpu().mem.begin() + 0xBDCD);
  // IOINIT: both CIAs quiet (interrupts off, timers stopped in one-shot mode), the ports'
  // directions, the SID's volume off, $00/$01 as after a reset, then timer A of CIA 1 at
  // the PAL 60 Hz rate, started, with its interrupt on.
  c64.PatchKernal(
      0xFDA3,
      Bytes{0xA9, 0x7F, 0x8D, 0x0D, 0xDC, 0x8D, 0x0D, 0xDD, 0x8D, 0x00, 0xDC, 0xA9, 0x08, 0x8D,
            0x0E, 0xDC, 0x8D, 0x0E, 0xDD, 0x8D, 0x0F, 0xDC, 0x8D, 0x0F, 0xDD, 0xA2, 0x00, 0x8E,
            0x03, 0xDC, 0x8E, 0x03, 0xDD, 0x8E, 0x18, 0xD4, 0xCA, 0x8E, 0x02, 0xDC, 0xA9, 0x07,
            0x8D, 0x00, 0xDD, 0xA9, 0x3F, 0x8D, 0x02, 0xDD, 0xA9, 0xE7, 0x85, 0x01, 0xA9, 0x2F,
            0x85, 0x00, 0xA9, 0x25, 0x8D, 0x04, 0xDC, 0xA9, 0x40, 0x8D, 0x05, 0xDC, 0xA9, 0x81,
            0x8D, 0x0D, 0xDC, 0xAD, 0x0E, 0xDC, 0x29, 0x80, 0x09, 0x11, 0x8D, 0x0E, 0xDC, 0x60});
  // RESTOR: the IRQ, BRK and NMI vectors back to the stand-in's handlers.
  c64.PatchKernal(0xFD15, Bytes{0xA9, 0x31, 0x8D, 0x14, 0x03, 0xA9, 0xEA, 0x8D, 0x15, 0x03, 0xA9,
                                0x66, 0x8D, 0x16, 0x03, 0xA9, 0xFE, 0x8D, 0x17, 0x03, 0xA9, 0x47,
                                0x8D, 0x18, 0x03, 0xA9, 0xFE, 0x8D, 0x19, 0x03, 0x60});
  c64.Start(0, false);

  Cpu6502& cpu = c64.cpu();
  std::string text;
  try {
    while (c64.now() < kCycleBudget) {
      c64.RunTo(c64.now() + 100'000);
      if (!RealTimeModel::IsHostCall(cpu.pc)) continue;
      const auto return_from_call = [&cpu] {
        const std::uint8_t lo = cpu.Pull();
        const std::uint8_t hi = cpu.Pull();
        cpu.pc = static_cast<std::uint16_t>((lo | hi << 8) + 1);
      };
      switch (cpu.pc - RealTimeModel::kHostCall) {
        case kChrout:
          if (const char c = Ascii(cpu.a); c != 0) text += c;
          return_from_call();
          break;
        case kLinprt:
          text += std::to_string(cpu.a << 8 | cpu.x);
          return_from_call();
          break;
        case kLoad:
          return {true, ""};
        case kGetin:
          return {false, Message(text, name)};
        default:
          return {false, "stopped at an unknown host call"};
      }
    }
  } catch (const Error& e) {
    return {false, std::string(e.what()) + " after: " + Message(text, name)};
  }
  return {false, "no end in ten minutes; printed: " + Message(text, name)};
}

class LorenzSuite : public ::testing::TestWithParam<SuiteCase> {};

TEST_P(LorenzSuite, Program) {
  const SuiteCase& c = GetParam();
  if (c.expect == Expect::kNotApplicable) GTEST_SKIP() << "does not apply: " << c.note;
  const fs::path path = SuiteDir() / c.name;
  if (!fs::exists(SuiteDir())) GTEST_SKIP() << "no test suite at " << SuiteDir();
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "cannot open " << path;
  const Bytes prg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(in.bad()) << "cannot read " << path;
  const Outcome outcome = RunProgram(prg, c.name);
  if (c.expect == Expect::kKnownFailure) {
    ASSERT_FALSE(outcome.passed) << "passes now: mark it as passing";
    ASSERT_EQ(outcome.message, c.note) << "fails otherwise than known";
    GTEST_SKIP() << "known failure: " << c.note;
  }
  EXPECT_TRUE(outcome.passed) << "first message: " << outcome.message;
}

constexpr const char* kRomImages = "needs the C64's ROM images";
constexpr const char* kIoCode = "runs code fetched from I/O";
constexpr const char* kCiaCode = "runs code inside the CIA's registers";
constexpr const char* kFrame = "frames the suite and tests nothing";

const SuiteCase kPrograms[] = {
    {"_start", Expect::kNotApplicable, kFrame},
    {"finish", Expect::kNotApplicable, kFrame},
    // Every opcode, documented and not, in each of its addressing modes.
    {"adca"},
    {"adcax"},
    {"adcay"},
    {"adcb"},
    {"adcix"},
    {"adciy"},
    {"adcz"},
    {"adczx"},
    {"alrb"},
    {"ancb"},
    {"anda"},
    {"andax"},
    {"anday"},
    {"andb"},
    {"andix"},
    {"andiy"},
    {"andz"},
    {"andzx"},
    {"aneb"},
    {"arrb"},
    {"asla"},
    {"aslax"},
    {"asln"},
    {"aslz"},
    {"aslzx"},
    {"asoa"},
    {"asoax"},
    {"asoay"},
    {"asoix"},
    {"asoiy"},
    {"asoz"},
    {"asozx"},
    {"axsa"},
    {"axsix"},
    {"axsz"},
    {"axszy"},
    {"bccr"},
    {"bcsr"},
    {"beqr"},
    {"bita"},
    {"bitz"},
    {"bmir"},
    {"bner"},
    {"bplr"},
    {"branchwrap"},
    {"brkn"},
    {"bvcr"},
    {"bvsr"},
    {"clcn"},
    {"cldn"},
    {"clin"},
    {"clvn"},
    {"cmpa"},
    {"cmpax"},
    {"cmpay"},
    {"cmpb"},
    {"cmpix"},
    {"cmpiy"},
    {"cmpz"},
    {"cmpzx"},
    {"cpxa"},
    {"cpxb"},
    {"cpxz"},
    {"cpya"},
    {"cpyb"},
    {"cpyz"},
    {"dcma"},
    {"dcmax"},
    {"dcmay"},
    {"dcmix"},
    {"dcmiy"},
    {"dcmz"},
    {"dcmzx"},
    {"deca"},
    {"decax"},
    {"decz"},
    {"deczx"},
    {"dexn"},
    {"deyn"},
    {"eora"},
    {"eorax"},
    {"eoray"},
    {"eorb"},
    {"eorix"},
    {"eoriy"},
    {"eorz"},
    {"eorzx"},
    {"inca"},
    {"incax"},
    {"incz"},
    {"inczx"},
    {"insa"},
    {"insax"},
    {"insay"},
    {"insix"},
    {"insiy"},
    {"insz"},
    {"inszx"},
    {"inxn"},
    {"inyn"},
    {"jmpi"},
    {"jmpw"},
    {"jsrw"},
    {"lasay"},
    {"laxa"},
    {"laxay"},
    {"laxix"},
    {"laxiy"},
    {"laxz"},
    {"laxzy"},
    {"ldaa"},
    {"ldaax"},
    {"ldaay"},
    {"ldab"},
    {"ldaix"},
    {"ldaiy"},
    {"ldaz"},
    {"ldazx"},
    {"ldxa"},
    {"ldxay"},
    {"ldxb"},
    {"ldxz"},
    {"ldxzy"},
    {"ldya"},
    {"ldyax"},
    {"ldyb"},
    {"ldyz"},
    {"ldyzx"},
    {"lsea"},
    {"lseax"},
    {"lseay"},
    {"lseix"},
    {"lseiy"},
    {"lsez"},
    {"lsezx"},
    {"lsra"},
    {"lsrax"},
    {"lsrn"},
    {"lsrz"},
    {"lsrzx"},
    {"lxab"},
    {"nopa"},
    {"nopax"},
    {"nopb"},
    {"nopn"},
    {"nopz"},
    {"nopzx"},
    {"oraa"},
    {"oraax"},
    {"oraay"},
    {"orab"},
    {"oraix"},
    {"oraiy"},
    {"oraz"},
    {"orazx"},
    {"phan"},
    {"phpn"},
    {"plan"},
    {"plpn"},
    {"rlaa"},
    {"rlaax"},
    {"rlaay"},
    {"rlaix"},
    {"rlaiy"},
    {"rlaz"},
    {"rlazx"},
    {"rola"},
    {"rolax"},
    {"roln"},
    {"rolz"},
    {"rolzx"},
    {"rora"},
    {"rorax"},
    {"rorn"},
    {"rorz"},
    {"rorzx"},
    {"rraa"},
    {"rraax"},
    {"rraay"},
    {"rraix"},
    {"rraiy"},
    {"rraz"},
    {"rrazx"},
    {"rtin"},
    {"rtsn"},
    {"sbca"},
    {"sbcax"},
    {"sbcay"},
    {"sbcb"},
    {"sbcb_eb"},
    {"sbcix"},
    {"sbciy"},
    {"sbcz"},
    {"sbczx"},
    {"sbxb"},
    {"secn"},
    {"sedn"},
    {"sein"},
    {"shaay"},
    {"shaiy"},
    {"shsay"},
    {"shxay"},
    {"shyax"},
    {"staa"},
    {"staax"},
    {"staay"},
    {"staix"},
    {"staiy"},
    {"staz"},
    {"stazx"},
    {"stxa"},
    {"stxz"},
    {"stxzy"},
    {"stya"},
    {"styz"},
    {"styzx"},
    {"taxn"},
    {"tayn"},
    {"tsxn"},
    {"txan"},
    {"txsn"},
    {"tyan"},
    // Timing, interrupts, the CIAs and the port.
    {"cputiming"},
    {"loadth"},
    {"oneshot"},
    {"cntdef"},
    {"irq"},
    {"nmi"},
    {"icr01"},
    {"imr"},
    {"cia1ta"},
    {"cia1tb"},
    {"cia2ta"},
    {"cia2tb"},
    {"cia1tab"},
    {"cia1pb6"},
    {"cia1pb7"},
    {"cia2pb6"},
    {"cia2pb7"},
    {"cnto2"},
    {"flipos"},
    {"cpuport"},
    // What a SID player has no use for.
    {"mmu", Expect::kNotApplicable, kRomImages},
    {"mmufetch", Expect::kNotApplicable, kRomImages},
    {"trap1", Expect::kNotApplicable, kIoCode},
    {"trap2", Expect::kNotApplicable, kIoCode},
    {"trap3", Expect::kNotApplicable, kIoCode},
    {"trap4", Expect::kNotApplicable, kIoCode},
    {"trap5", Expect::kNotApplicable, kIoCode},
    {"trap6", Expect::kNotApplicable, kIoCode},
    {"trap7", Expect::kNotApplicable, kIoCode},
    {"trap8", Expect::kNotApplicable, kIoCode},
    {"trap9", Expect::kNotApplicable, kIoCode},
    {"trap10", Expect::kNotApplicable, kIoCode},
    {"trap11", Expect::kNotApplicable, kIoCode},
    {"trap12", Expect::kNotApplicable, kIoCode},
    {"trap13", Expect::kNotApplicable, kIoCode},
    {"trap14", Expect::kNotApplicable, kIoCode},
    {"trap15", Expect::kNotApplicable, kIoCode},
    {"trap16", Expect::kNotApplicable, kIoCode},
    {"trap17", Expect::kNotApplicable, kIoCode},
    {"cia1tb123", Expect::kNotApplicable, kCiaCode},
    {"cia2tb123", Expect::kNotApplicable, kCiaCode},
};

INSTANTIATE_TEST_SUITE_P(Lorenz, LorenzSuite, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<SuiteCase>& info) {
                           std::string name = info.param.name;
                           std::erase(name, '_');
                           return name;
                         });

}  // namespace
}  // namespace siddump
