// SPDX-License-Identifier: MIT
// The whole program on tiny tunes: preamble, warnings on standard error, how errors end the
// table, and the built binary compared byte for byte.
#include "siddump/run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tiny_tune.h"

namespace siddump {
namespace {

using test::Bytes;
using test::Dump;
using test::Lines;
using test::MakePsid;
using test::TempFile;

std::string Warning(std::string_view text) { return "Warning: " + std::string(text) + "\n"; }

// What `siddump -?` writes to standard output, and a call without a tune to standard error.
constexpr std::string_view kUsage =
    "Usage: siddump <sidfile> [options]\n"
    "Plays a C64 SID tune (PSID or RSID) and prints the SID registers of every frame.\n"
    "\n"
    "Options (the value follows the letter: -a1, not -a 1):\n"
    "-a<n>     sub-tune, 0-based (accumulator for the init call), 0-255, default 0\n"
    "-c<hex>   recalibrate the note table: SID frequency of the calibration note,\n"
    "          $1-$FFFF (0x or $ allowed), default 0 (the built-in table)\n"
    "-d<hex>   calibration note as an absolute note byte ($80-$DF), default B0 (C-4)\n"
    "-f<n>     first frame to show, default 0 (earlier frames are played, not shown);\n"
    "          -f plus the frames of -t at most 180000\n"
    "-g        gate-ons within a frame: a gate switched off and on again between two\n"
    "          frame ends still shows as a gate-on on that frame's line\n"
    "-k<n>     SID chip to show, 1-3, default 1: 2 and 3 are the chips that a v3/v4\n"
    "          header declares beside $D400 (line 3 then names the chip and address)\n"
    "-l        low-resolution mode: show only every n-th frame (needs -n)\n"
    "-n<n>     separator line after every n frames; -n<n>,<m> alternates n and m\n"
    "          (0-180000; -n alone or 0: none)\n"
    "-o<n>     old-note sticky factor, 1-255, default 1 (higher shows vibrato as slides)\n"
    "-p<n>     draw every p-th separator with '=', 0-65535, default 0 (none)\n"
    "-r<n>     run model: -r1 a C64 in real time (CIA, VIC and interrupts), NTSC for\n"
    "          a tune whose header names NTSC alone, else PAL; -r0 init and play\n"
    "          called directly, play once a frame; by default real time for RSID\n"
    "          tunes, CIA-timed songs, play address 0 and NTSC tunes\n"
    "-s        show the time as M:SS.FF instead of the frame number\n"
    "-t<n>     seconds to dump, 1-3600, default 60 (50 frames a second)\n"
    "-z        add the CPU cycles and raster lines (PAL) of each frame: per frame, the\n"
    "          play call's; in real time, all cycles outside our idle loop (the tune's\n"
    "          code, its interrupts' entry and exit)\n"
    "-?, -h, --help   this text\n"
    "--version        the program's version\n"
    "--               ends the options: the next argument is the SID file, even where\n"
    "                 it starts with -\n"
    "\n"
    "The real-time C64 has CIA 1 and 2 (with the chips' own timer and interrupt delays),\n"
    "the VIC-II's raster and its interrupt, $01 banking and a KERNAL stand-in of our own\n"
    "(interrupt entry and exit, vectors), no ROM images.\n"
    "The VIC-II's bad lines stop the CPU at its first read from their cycle 12 to\n"
    "cycle 55 (40 to 43 cycles); sprite fetches are left out.\n";

TEST(Run, PreambleAndSubtune) {
  // init at $1000: STA $D400 (the sub-tune as frequency), LDA #$0F, STA $D418, RTS; play: RTS
  const TempFile f(
      MakePsid(0x1000, 0x1000, 0x1008, {0x8D, 0x00, 0xD4, 0xA9, 0x0F, 0x8D, 0x18, 0xD4, 0x60}));
  const test::DumpResult r = Dump({f.path(), "-a300", "-f5", "-t2", "-c10C4"});
  EXPECT_EQ(r.status, 0);
  // Song 45 (sub-tune 300 AND $FF = 44, 0-based) is past the header's one song: played anyway.
  EXPECT_EQ(r.err, "Warning: song 45 is beyond the tune's 1 songs, playing it anyway\n");
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 7u + 100u);
  EXPECT_EQ(lines[0], "Load address: $1000 Init address: $1000 Play address: $1008");
  EXPECT_EQ(lines[1], "Calling initroutine with subtune 300");
  EXPECT_EQ(lines[2], "Calling playroutine for 100 frames, starting from frame 5");
  EXPECT_EQ(lines[3], "Middle C frequency is $10C4");
  EXPECT_EQ(lines[4], "");
  // The init call got the low 8 bits: 300 = $12C.
  EXPECT_EQ(lines[7].substr(0, 30), "|     0 | 002C  ... ..  00 000");
  EXPECT_EQ(lines[106].substr(0, 10), "|    99 | ");
}

TEST(Run, PlayAddressZeroUsesTheVectorThatInitSet) {
  struct Case {
    const char* name;
    Bytes init;  // at $1000; the handler is at $1010
  };
  const Case cases[] = {
      {"KernalVector",
       {
           0xA9, 0x10,        // LDA #$10
           0x8D, 0x14, 0x03,  // STA $0314
           0x8D, 0x15, 0x03,  // STA $0315
           0x60,              // RTS
       }},
      {"HardwareVector",
       {
           0xA9, 0x35,        // LDA #$35: KERNAL banked out
           0x85, 0x01,        // STA $01
           0xA9, 0x10,        // LDA #$10
           0x8D, 0xFE, 0xFF,  // STA $FFFE
           0x8D, 0xFF, 0xFF,  // STA $FFFF
           0x60,              // RTS
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes code = c.init;
    code.resize(0x10, 0xEA);
    // handler at $1010: LDA #$1F; STA $D418; RTI
    code.insert(code.end(), {0xA9, 0x1F, 0x8D, 0x18, 0xD4, 0x40});
    const TempFile f(MakePsid(0x1000, 0x1000, 0, code));
    const test::DumpResult r = Dump({f.path(), "-t1", "-r0"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, Warning("SID has play address 0, reading from interrupt vector instead") +
                         "New play address is $1010\n");
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 57u);
    EXPECT_EQ(lines[0], "Load address: $1000 Init address: $1000 Play address: $0000");
    EXPECT_EQ(lines[7].substr(94), "0000 00 Low F |");
  }
}

// A tune with its own vectors (play address 0) may take a BRK in its handler: the per-frame
// call ends there, and in real time the tune's BRK vector takes it.
TEST(Run, BrkWithTheTunesOwnVectorsIsNoFault) {
  const Bytes program = {
      0xA9, 0x15, 0x8D, 0x14, 0x03,  // $1000 init: LDA #$15; STA $0314
      0xA9, 0x10, 0x8D, 0x15, 0x03,  // LDA #$10; STA $0315: IRQ handler $1015
      0xA9, 0x81, 0x8D, 0x16, 0x03,  // LDA #$81; STA $0316
      0xA9, 0xEA, 0x8D, 0x17, 0x03,  // LDA #$EA; STA $0317: BRK handler $EA81, the exit
      0x60,                          // RTS
      0xEE, 0x18, 0xD4,              // $1015 handler: INC $D418
      0x00, 0xEA,                    // BRK, and the byte it skips
      0x4C, 0x31, 0xEA,              // JMP $EA31: the handler's exit after the BRK's return
  };
  const TempFile f(MakePsid(0x1000, 0x1000, 0, program));
  for (const char* model : {"-r0", "-r1"}) {
    SCOPED_TRACE(model);
    const test::DumpResult r = Dump({f.path(), "-t1", model});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 57u);
    EXPECT_NE(lines[56].substr(106, 1), "0");  // the handler ran
  }
}

// A BRK in the play routine after frames of output is the tune's end: the table keeps the
// frames before it, one warning names the frame and the address, and the dump succeeds. (In
// the first frame it is a fault: the BadFile cases.)
TEST(Run, BrkAfterFramesOfOutputEndsTheTable) {
  const Bytes program = {
      0xE6, 0x02,  // $1000 play: INC $02
      0xA5, 0x02,  // LDA $02
      0xC9, 0x04,  // CMP #4
      0xD0, 0x01,  // BNE +1: past the BRK until the fourth call
      0x00,        // $1008 BRK
      0x60,        // RTS
      0x60,        // $100A init: RTS
  };
  const TempFile f(MakePsid(0x1000, 0x100A, 0x1000, program));
  for (const char* model : {"-r0", "-r1"}) {
    SCOPED_TRACE(model);
    const test::DumpResult r = Dump({f.path(), "-t1", model});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "Warning: CPU executed BRK in playroutine at $1008 in frame 3; the table ends "
              "there\n");
    EXPECT_EQ(Lines(r.out).size(), 7u + 3u);
  }
}

// The per-frame model banks $D000-$DFFF by the $01 port as a C64 does: with the I/O area out,
// a write there reaches the RAM under it and no SID register.
TEST(Run, PerFrameBankingByThePort) {
  struct Case {
    const char* name;
    std::uint8_t ddr, port;  // $00 and $01 while the play routine writes $21 to $D404
    const char* voice1;      // voice 1's frequency, note and control register on the first line
  };
  const Case cases[] = {
      {"all in ($37)", 0x2F, 0x37, "0000  C-0 80  21"},
      {"no BASIC ($36)", 0x2F, 0x36, "0000  C-0 80  21"},
      {"I/O only ($35)", 0x2F, 0x35, "0000  C-0 80  21"},
      {"all RAM ($34)", 0x2F, 0x34, "0000  ... ..  00"},
      {"character ROM ($33): its RAM", 0x2F, 0x33, "0000  ... ..  00"},
      {"all RAM ($30)", 0x2F, 0x30, "0000  ... ..  00"},
      {"CHAREN alone ($04): RAM", 0x2F, 0x04, "0000  ... ..  00"},
      // Banking bits as inputs read high, whatever $01 holds.
      {"port bits as inputs", 0x28, 0x34, "0000  C-0 80  21"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes code = {
        0x60,                            // $1000 init: RTS
        0xA9, c.ddr,  0x85, 0x00,        // $1001 play: LDA #ddr; STA $00
        0xA9, c.port, 0x85, 0x01,        // LDA #port; STA $01
        0xA9, 0x21,   0x8D, 0x04, 0xD4,  // LDA #$21; STA $D404
        0xA9, 0x2F,   0x85, 0x00,        // LDA #$2F; STA $00
        0xA9, 0x37,   0x85, 0x01,        // LDA #$37; STA $01
        0x60,                            // RTS
    };
    const TempFile f(MakePsid(0x1000, 0x1000, 0x1001, code));
    const test::DumpResult r = Dump({f.path(), "-t1", "-r0"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Lines(r.out).at(7).substr(10, 16), c.voice1);
  }

  // The RAM under the I/O area keeps its own bytes: $5A written there while banked out, $11
  // to the SID, then the RAM's byte read back and written to the SID as well.
  const Bytes code = {
      0x60,                          // $1000 init: RTS
      0xA9, 0x34, 0x85, 0x01,        // $1001 play: LDA #$34; STA $01
      0xA9, 0x5A, 0x8D, 0x00, 0xD4,  // LDA #$5A; STA $D400 (RAM)
      0xA9, 0x37, 0x85, 0x01,        // LDA #$37; STA $01
      0xA9, 0x11, 0x8D, 0x00, 0xD4,  // LDA #$11; STA $D400 (SID)
      0xA9, 0x34, 0x85, 0x01,        // LDA #$34; STA $01
      0xAE, 0x00, 0xD4,              // LDX $D400 (RAM: $5A)
      0xA9, 0x37, 0x85, 0x01,        // LDA #$37; STA $01
      0x8E, 0x01, 0xD4,              // STX $D401 (SID)
      0x60,                          // RTS
  };
  const TempFile f(MakePsid(0x1000, 0x1000, 0x1001, code));
  const test::DumpResult r = Dump({f.path(), "-t1", "-r0"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Lines(r.out).at(7).substr(10, 4), "5A11");
}

TEST(Run, InitPastTheLimitWarnsAndGoesOn) {
  // init: JMP $1000 forever; play at $1003: LDA #$0F; STA $D418; RTS
  const TempFile f(
      MakePsid(0x1000, 0x1000, 0x1003, {0x4C, 0x00, 0x10, 0xA9, 0x0F, 0x8D, 0x18, 0xD4, 0x60}));
  const test::DumpResult r = Dump({f.path(), "-t1"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, Warning("CPU executed a high number of instructions in init, breaking"));
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 57u);
  EXPECT_EQ(lines[7].substr(94), "0000 00 Off F |");
}

TEST(Run, PlayPastTheLimitEndsAfterTheLastCompleteFrame) {
  const Bytes play = {
      0xEE, 0x00, 0xD4,  // $1000: INC $D400
      0xAD, 0x00, 0xD4,  // LDA $D400
      0xC9, 0x03,        // CMP #3
      0xF0, 0x01,        // BEQ hang (on the third call)
      0x60,              // RTS
      0x4C, 0x0B, 0x10,  // hang: JMP hang
  };
  const TempFile f(MakePsid(0x1000, 0x100A, 0x1000, play));  // init: the RTS
  const test::DumpResult r = Dump({f.path(), "-t1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "Error: CPU executed abnormally high amount of instructions in playroutine, exiting\n");
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[7].substr(0, 14), "|     0 | 0001");
  EXPECT_EQ(lines[8].substr(0, 14), "|     1 | 0002");
}

// A play routine busy for 329,223 cycles a call, within its instruction limit: the calls
// together may take twice the 19,656 cycles of a frame for each of the 50 frames, 1,965,600,
// which the sixth call passes; the table ends after five lines.
TEST(Run, BusyTuneStopsAtTheCpuBudget) {
  const Bytes code = {
      0x60,        // $1000 init: RTS
      0xA0, 0x00,  // $1001 play: LDY #0
      0xA2, 0x00,  // outer: LDX #0
      0xCA,        // inner: DEX
      0xD0, 0xFD,  // BNE inner
      0x88,        // DEY
      0xD0, 0xF8,  // BNE outer
      0x60,        // RTS
  };
  const TempFile f(MakePsid(0x1000, 0x1000, 0x1001, code));
  const test::DumpResult r = Dump({f.path(), "-t1", "-z"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "Error: CPU executed more than twice the cycles of a C64 in the dumped time, "
            "exiting\n");
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 7u + 5u);
  EXPECT_EQ(lines[11].substr(0, 10), "|     4 | ");
  EXPECT_NE(lines[11].find("| 329223 "), std::string::npos) << lines[11];
}

TEST(Run, CalibrationNoteOutOfRangeKeepsBuiltInTable) {
  const TempFile f(MakePsid(0x1000, 0x1000, 0x1000, {0x60}));
  const test::DumpResult r = Dump({f.path(), "-t0", "-c1000", "-dE0"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, Warning("calibration note beyond B-7 ($DF), keeping the built-in note table"));
  EXPECT_EQ(Lines(r.out).at(3), "Middle C frequency is $1168");
  EXPECT_EQ(Lines(r.out).size(), 7u);
}

// The built program: standard output byte for byte, usage and status.
class Binary : public testing::Test {
 protected:
  // Runs the binary with `args` (already quoted for the shell) and collects its output.
  test::DumpResult Exec(const TempFile& folder, const std::string& args) {
    const std::string out = (folder.folder() / "stdout").string();
    const std::string err = (folder.folder() / "stderr").string();
    const std::string command =
        std::string("'") + SIDDUMP_BINARY + "' " + args + " >'" + out + "' 2>'" + err + "'";
    const int raw = std::system(command.c_str());
    test::DumpResult r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = Slurp(out);
    r.err = Slurp(err);
    return r;
  }
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(Binary, WholeStandardOutput) {
  const Bytes code = {
      0xA9, 0x0F,        // $1000 init: LDA #$0F
      0x8D, 0x18, 0xD4,  // STA $D418
      0x60,              // RTS
      0xEE, 0x00, 0xD4,  // $1006 play: INC $D400
      0xA9, 0x11,        // LDA #$11
      0x8D, 0x01, 0xD4,  // STA $D401
      0xA9, 0x41,        // LDA #$41
      0x8D, 0x04, 0xD4,  // STA $D404
      0x60,              // RTS
  };
  const TempFile f(MakePsid(0x1000, 0x1000, 0x1006, code));
  const test::DumpResult r = Exec(f, "'" + f.path() + "' -t1 -z -n25");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const std::string rule =
      "+-------+---------------------------+---------------------------+-------------------------"
      "--+---------------+";
  std::string want =
      "Load address: $1000 Init address: $1000 Play address: $1006\n"
      "Calling initroutine with subtune 0\n"
      "Calling playroutine for 50 frames, starting from frame 0\n"
      "Middle C frequency is $1168\n"
      "\n"
      "| Frame | Freq Note/Abs WF ADSR Pul | Freq Note/Abs WF ADSR Pul | Freq Note/Abs WF ADSR "
      "Pul | FCut RC Typ V | Cycl RL RB |\n" +
      rule + "------------+\n" +
      // INC abs 6, LDA # 2, STA abs 4, LDA # 2, STA abs 4, RTS 6: 24 cycles: one raster line, two
      // when a bad line is counted.
      "|     0 | 1101  C-4 B0  41 0000 000 | 0000  ... ..  00 0000 000 | 0000  ... ..  00 0000 "
      "000 | 0000 00 Off F |   24 01 02 |\n";
  for (int frame = 1; frame < 50; ++frame) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "| %5d | %04X (+ 0001) .. .... ... | ....  ... ..  .. .... ... | ....  ... ..  "
                  ".. .... ... | .... .. ... . |   24 01 02 |\n",
                  frame, 0x1101 + frame);
    want += line;
    if (frame % 25 == 24) want += rule + "\n";  // separators keep 109 characters
  }
  EXPECT_EQ(r.out, want);
}

TEST_F(Binary, UsageAndBadFile) {
  const TempFile f(Bytes{'P', 'S', 'I', 'D'});
  for (const std::string args : {"", "-t5"}) {
    SCOPED_TRACE(args);
    const test::DumpResult r = Exec(f, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kUsage);
  }
  const test::DumpResult r = Exec(f, "'" + f.path() + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: file too short for a PSID/RSID header\n");
}

// Asked for, the usage text and the version go to standard output with success; a refused
// command line is one line on standard error, and nothing runs.
TEST_F(Binary, HelpVersionAndRefusedOptions) {
  const TempFile f(Bytes{'P', 'S', 'I', 'D'});
  for (const std::string args : {"'-?'", "-h", "--help", "-t5 -h"}) {
    SCOPED_TRACE(args);
    const test::DumpResult r = Exec(f, args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kUsage);
    EXPECT_EQ(r.err, "");
  }
  const test::DumpResult v = Exec(f, "--version");
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, "siddump 0.7 (Tovarel)\n");
  for (const std::string args : {"-t-1", "-x", "-t 5", "-f4294967295 -t1"}) {
    SCOPED_TRACE(args);
    const test::DumpResult r = Exec(f, "'" + f.path() + "' " + args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("Error: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

}  // namespace
}  // namespace siddump
