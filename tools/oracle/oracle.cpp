// SPDX-License-Identifier: MIT
// tovarel-oracle: what a full C64 emulation plays, counted as the dump table counts it.
//
// Runs each tune in libsidplayfp (reSIDfp, no ROM images) through its public API only, takes
// the registers of every SID chip the tune declares once per frame, and counts gate-ons
// per chip and voice by the dump table's reset rule. A development tool for checking our dump; not
// part of the product.
//
// The library runs in slices of a few thousand cycles (one `play()` call each) and tells the
// time only in milliseconds, so a frame's registers are those seen after the last slice that
// ended before the frame's edge. The edges are placed at the phase of the frame where the tune
// changes its registers least, so that a slice ending a little early still sees the same
// registers as the edge itself. This is approximate at frame edges and meaningless for tunes
// that play samples through the volume register: judge counts, not single lines.
#include <sidplayfp/SidConfig.h>
#include <sidplayfp/SidTune.h>
#include <sidplayfp/SidTuneInfo.h>
#include <sidplayfp/builders/residfp.h>
#include <sidplayfp/sidplayfp.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "siddump/real_time_model.h"
#include "siddump/vic.h"

namespace {

namespace fs = std::filesystem;

constexpr int kVoices = 3;
constexpr int kSidRegisters = 0x19;  // $D400-$D418
constexpr int kControl = 4;          // $D404 + 7 × voice
constexpr int kVoiceStride = 7;

// Frame lengths in cycles and the machines' clocks in Hz.
constexpr double kPalFrameCycles = siddump::kPalVideo.frame_cycles();
constexpr double kPalClock = 985248.6;
constexpr double kNtscFrameCycles = siddump::kNtscVideo.frame_cycles();
constexpr double kNtscClock = 1022727.3;

// The library runs (clock / sample rate - 1) slices of 5,000 events per `play()` call without
// an output buffer; this rate makes that one slice, about 4.6 ms of C64 time, on both clocks.
constexpr std::uint_least32_t kSampleRate = 400000;
// A frame's sample is taken at most one slice plus the millisecond of rounding before its edge;
// the edge's phase is chosen where the tune wrote least in that span.
constexpr double kLookBackMs = 6.5;
constexpr int kPhaseBins = 80;

const char kUsage[] =
    "usage: tovarel-oracle [--song=N] [--seconds=S] [--clock=pal|tune] [--count=dump|real]\n"
    "                      [--power-on-delay=N] [--kernal=FILE|siddump]\n"
    "                      [--frames [--chip=N] | --gate-frames] TUNE.sid|FOLDER...\n"
    "  Counts gate-ons per voice of every SID chip, once per frame, as a full C64\n"
    "  emulation (libsidplayfp, reSIDfp) plays song N (default 1) for S seconds (default 60).\n"
    "  Prints TSV: tune, chip (1-3), gate_ons, voice1, voice2, voice3, a line per chip the\n"
    "  tune declares. A folder stands for its .sid files.\n"
    "  --clock=pal (default): a PAL C64 for every tune, the machine our dump models.\n"
    "  --clock=tune: the clock the tune asks for (NTSC tunes on an NTSC C64).\n"
    "  --count=dump (default): S x 50 frames, as the dump's -t counts them: video frames of\n"
    "    a PAL C64, 50ths of a second of an NTSC C64 (the dump's table lines there).\n"
    "  --count=real: the frames in S seconds of the machine's time (3007 in 60 s of PAL).\n"
    "  --frames: for one tune, one line per frame: frame, time of the sample in ms, the three\n"
    "  control bytes (a '+' marks a gate-on) and the 25 registers in hex, of chip N of\n"
    "  --chip=N (1-3, default 1).\n"
    "  --gate-frames: one line per gate-on instead: tune, seconds, chip, frame, voice (1-3),\n"
    "    for every chip the tune declares.\n"
    "  --power-on-delay=N: cycles / 100 run before init, 0-8191 (default 0).\n"
    "  --kernal=FILE: an 8 KB KERNAL image for the library instead of its own stand-in;\n"
    "    --kernal=siddump: the one siddump's real-time C64 uses (its interrupt entry and\n"
    "    exits at $EA31, $EA7E, $EA81, $FEBC as a C64's KERNAL has them).\n";

struct Options {
  unsigned song = 1;
  unsigned seconds = 60;
  bool tune_clock = false;
  bool real_time = false;
  bool frames = false;
  bool gate_frames = false;  // a line per gate-on
  unsigned chip = 1;         // whose registers --frames prints
  unsigned power_on_delay = 0;
  std::vector<std::uint8_t> kernal;  // an 8 KB KERNAL image for the library, or none
  std::vector<fs::path> tunes;
};

using Registers = std::array<std::uint8_t, kSidRegisters>;
constexpr int kMaxChips = 3;

// The registers as they stood after one slice, and when (whole milliseconds, truncated).
// `regs` is the first chip's, `chips` every chip's (chips[0] == regs).
struct Observation {
  std::uint32_t ms = 0;
  Registers regs{};
  std::array<Registers, kMaxChips> chips{};
};

struct Machine {
  double frame_ms = 0;
  unsigned frames = 0;
};

struct Played {
  Machine machine;
  int chips = 1;  // that the tune declares
  std::vector<Observation> observations;
  std::string stopped;  // why the emulation ended early, if it did
};

struct Count {
  std::array<int, kVoices> voice{};
  int Total() const { return voice[0] + voice[1] + voice[2]; }
};

std::optional<unsigned> ParseNumber(std::string_view text) {
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<Options> ParseArgs(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const auto value = [&](std::string_view name) -> std::optional<unsigned> {
      return arg.starts_with(name) ? ParseNumber(arg.substr(name.size())) : std::nullopt;
    };
    if (arg.starts_with("--song=")) {
      const auto n = value("--song=");
      if (!n || *n == 0) return std::nullopt;
      o.song = *n;
    } else if (arg.starts_with("--seconds=")) {
      const auto n = value("--seconds=");
      if (!n || *n == 0) return std::nullopt;
      o.seconds = *n;
    } else if (arg.starts_with("--power-on-delay=")) {
      const auto n = value("--power-on-delay=");
      if (!n || *n > SidConfig::MAX_POWER_ON_DELAY) return std::nullopt;
      o.power_on_delay = *n;
    } else if (arg == "--kernal=siddump") {
      const auto& rom = siddump::KernalStandIn();
      o.kernal.assign(rom.begin(), rom.end());
    } else if (arg.starts_with("--kernal=")) {
      std::ifstream in(std::string(arg.substr(9)), std::ios::binary);
      o.kernal.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (o.kernal.size() != 0x2000) return std::nullopt;
    } else if (arg == "--count=dump") {
      o.real_time = false;
    } else if (arg == "--count=real") {
      o.real_time = true;
    } else if (arg == "--clock=pal") {
      o.tune_clock = false;
    } else if (arg == "--clock=tune") {
      o.tune_clock = true;
    } else if (arg == "--frames") {
      o.frames = true;
    } else if (arg == "--gate-frames") {
      o.gate_frames = true;
    } else if (arg.starts_with("--chip=")) {
      const auto n = value("--chip=");
      if (!n || *n < 1 || *n > kMaxChips) return std::nullopt;
      o.chip = *n;
    } else if (arg.starts_with("-")) {
      return std::nullopt;
    } else if (fs::is_directory(arg)) {
      std::vector<fs::path> found;
      for (const auto& entry : fs::directory_iterator(arg)) {
        if (entry.path().extension() == ".sid") found.push_back(entry.path());
      }
      std::sort(found.begin(), found.end());
      o.tunes.insert(o.tunes.end(), found.begin(), found.end());
    } else {
      o.tunes.emplace_back(arg);
    }
  }
  if (o.tunes.empty() || (o.frames && o.tunes.size() != 1)) return std::nullopt;
  return o;
}

// Plays the tune and keeps the first SID's registers after every slice, until the last frame's
// edge has passed.
std::optional<Played> Play(const fs::path& path, const Options& o, std::string& error) {
  SidTune tune(path.string().c_str());
  if (!tune.getStatus()) {
    error = tune.statusString();
    return std::nullopt;
  }
  if (tune.selectSong(o.song) != o.song) {
    error = "no song " + std::to_string(o.song);
    return std::nullopt;
  }
  const bool ntsc = o.tune_clock && tune.getInfo()->clockSpeed() == SidTuneInfo::CLOCK_NTSC;

  // The builder outlives the player, which hands its chips back to it when destroyed.
  ReSIDfpBuilder builder("tovarel-oracle");
  builder.create(3);
  if (!builder.getStatus()) {
    error = builder.error();
    return std::nullopt;
  }
  sidplayfp player;
  SidConfig config;
  config.defaultC64Model = ntsc ? SidConfig::NTSC : SidConfig::PAL;
  config.forceC64Model = true;
  config.frequency = kSampleRate;
  config.samplingMethod = SidConfig::INTERPOLATE;
  config.fastSampling = true;
  config.sidEmulation = &builder;
  // A fixed delay before init, so that runs can be repeated (the library's default is a
  // random one).
  config.powerOnDelay = static_cast<std::uint_least16_t>(o.power_on_delay);
  if (!o.kernal.empty()) player.setRoms(o.kernal.data());
  if (!player.config(config)) {
    error = player.error();
    return std::nullopt;
  }
  if (!player.load(&tune)) {
    error = player.error();
    return std::nullopt;
  }

  Played played;
  played.chips = std::clamp(tune.getInfo()->sidChips(), 1, kMaxChips);
  const double clock = ntsc ? kNtscClock : kPalClock;
  // The dump's table keeps 50 lines to a second: on NTSC a line is a 50th of a second, not
  // a video frame.
  const double frame_cycles =
      !ntsc ? kPalFrameCycles : (o.real_time ? kNtscFrameCycles : kNtscClock / 50);
  played.machine.frames =
      o.real_time ? static_cast<unsigned>(o.seconds * clock / frame_cycles) : o.seconds * 50;
  played.machine.frame_ms = frame_cycles / clock * 1000.0;
  const double end_ms = (played.machine.frames + 1) * played.machine.frame_ms + kLookBackMs;
  played.observations.push_back({});  // the chips' state before anything ran
  while (player.timeMs() < end_ms) {
    player.play(nullptr, 0);
    if (!player.isPlaying()) {
      // Frames after this hold the last registers seen; the caller warns.
      played.stopped = std::string("the emulation stopped after ") +
                       std::to_string(played.observations.back().ms) + " ms (" + player.error() +
                       "); later frames repeat its last registers";
      break;
    }
    Observation seen;
    seen.ms = player.timeMs();
    for (int chip = 0; chip < played.chips; ++chip) {
      std::uint8_t regs[32] = {};
      if (!player.getSidStatus(static_cast<unsigned>(chip), regs)) {
        error = "no SID chip " + std::to_string(chip + 1) + " to read";
        return std::nullopt;
      }
      std::copy(regs, regs + kSidRegisters, seen.chips[static_cast<std::size_t>(chip)].begin());
    }
    seen.regs = seen.chips[0];
    played.observations.push_back(seen);
  }
  return played;
}

// The middle of the millisecond in which an observation was made.
double TimeOf(const Observation& seen) { return seen.ms + 0.5; }

// The phase (ms into the frame) for the frame edges: the one with the fewest register changes
// in the span before it in which the edge's sample may have been taken. The first chip's
// changes decide: a tune's player writes all its chips in the same call.
double EdgePhase(const Played& played) {
  const double frame = played.machine.frame_ms;
  std::array<double, kPhaseBins> changes{};
  const auto& obs = played.observations;
  for (std::size_t i = 1; i < obs.size(); ++i) {
    if (obs[i].regs == obs[i - 1].regs) continue;
    // The change happened somewhere in the slice: spread it over the slice's phases.
    const double from = TimeOf(obs[i - 1]);
    const double to = TimeOf(obs[i]);
    const int steps = std::max(1, static_cast<int>((to - from) / frame * kPhaseBins * 4));
    for (int s = 0; s < steps; ++s) {
      const double t = from + (to - from) * (s + 0.5) / steps;
      const double phase = t - frame * static_cast<long>(t / frame);
      changes[static_cast<std::size_t>(phase / frame * kPhaseBins) % kPhaseBins] += 1.0 / steps;
    }
  }
  const int window = static_cast<int>(kLookBackMs / frame * kPhaseBins + 1);
  int best = 0;
  double best_sum = -1;
  for (int edge = 0; edge < kPhaseBins; ++edge) {
    double sum = 0;
    for (int back = 0; back < window; ++back) {
      sum += changes[static_cast<std::size_t>((edge - back + kPhaseBins * 2) % kPhaseBins)];
    }
    if (best_sum < 0 || sum < best_sum) {
      best_sum = sum;
      best = edge;
    }
  }
  return (best + 1) * frame / kPhaseBins;
}

// For each frame, the last observation made before its edge. Frame 0's edge is the first edge
// at least one frame after the start, so that it follows init and a first play call.
std::vector<const Observation*> Frames(const Played& played) {
  const double frame = played.machine.frame_ms;
  const double phase = EdgePhase(played);
  std::vector<const Observation*> frames;
  std::size_t i = 0;
  const auto& obs = played.observations;
  for (unsigned f = 0; f < played.machine.frames; ++f) {
    const double edge = frame * (f + 1) + phase;
    while (i + 1 < obs.size() && TimeOf(obs[i + 1]) <= edge) ++i;
    frames.push_back(&obs[i]);
  }
  return frames;
}

// The reset rule of the dump table: a waveform (control byte >= $10) with the gate bit set,
// after a frame whose gate bit was clear or whose control byte was below $10.
bool GateOn(std::uint8_t before, std::uint8_t now) {
  const auto sounding = [](std::uint8_t control) { return control >= 0x10 && (control & 1); };
  return sounding(now) && !sounding(before);
}

void PrintHex(std::ostream& out, std::uint8_t byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out << kDigits[byte >> 4] << kDigits[byte & 15];
}

Count CountGateOns(const std::vector<const Observation*>& frames, int chip, std::ostream* lines) {
  Count count;
  Registers before{};
  for (std::size_t f = 0; f < frames.size(); ++f) {
    const Registers& now = frames[f]->chips[static_cast<std::size_t>(chip)];
    if (lines) *lines << f << '\t' << frames[f]->ms;
    for (int v = 0; v < kVoices; ++v) {
      const std::size_t at = static_cast<std::size_t>(kControl + kVoiceStride * v);
      const bool on = GateOn(before[at], now[at]);
      if (on) ++count.voice[static_cast<std::size_t>(v)];
      if (lines) {
        *lines << '\t';
        PrintHex(*lines, now[at]);
        if (on) *lines << '+';
      }
    }
    if (lines) {
      *lines << '\t';
      for (std::uint8_t byte : now) PrintHex(*lines, byte);
      *lines << '\n';
    }
    before = now;
  }
  return count;
}

// A line per gate-on of chip `chip`: `prefix`, the frame and the voice (1-3).
void PrintGateFrames(const std::vector<const Observation*>& frames, int chip,
                     const std::string& prefix) {
  Registers before{};
  for (std::size_t f = 0; f < frames.size(); ++f) {
    const Registers& now = frames[f]->chips[static_cast<std::size_t>(chip)];
    for (int v = 0; v < kVoices; ++v) {
      const std::size_t at = static_cast<std::size_t>(kControl + kVoiceStride * v);
      if (GateOn(before[at], now[at])) std::cout << prefix << '\t' << f << '\t' << v + 1 << '\n';
    }
    before = now;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = ParseArgs(argc, argv);
  if (!options) {
    std::cerr << kUsage;
    return 1;
  }
  int status = 0;
  if (options->gate_frames) {
    std::cout << "tune\tseconds\tchip\tframe\tvoice\n";
  } else if (options->frames) {
    std::cout << "frame\tms\tctrl1\tctrl2\tctrl3\tD400-D418\n";
  } else {
    std::cout << "tune\tchip\tgate_ons\tvoice1\tvoice2\tvoice3\n";
  }
  for (const fs::path& path : options->tunes) {
    std::string error;
    const auto played = Play(path, *options, error);
    if (!played) {
      std::cerr << path.string() << ": " << error << '\n';
      status = 1;
      continue;
    }
    if (!played->stopped.empty()) std::cerr << path.string() << ": " << played->stopped << '\n';
    const auto frames = Frames(*played);
    if (options->gate_frames) {
      for (int chip = 0; chip < played->chips; ++chip) {
        PrintGateFrames(frames, chip,
                        path.stem().string() + '\t' + std::to_string(options->seconds) + '\t' +
                            std::to_string(chip + 1));
      }
      continue;
    }
    if (options->frames) {
      if (static_cast<int>(options->chip) > played->chips) {
        std::cerr << path.string() << ": the tune has no SID chip " << options->chip << '\n';
        status = 1;
        continue;
      }
      CountGateOns(frames, static_cast<int>(options->chip) - 1, &std::cout);
      continue;
    }
    for (int chip = 0; chip < played->chips; ++chip) {
      const Count count = CountGateOns(frames, chip, nullptr);
      std::cout << path.stem().string() << '\t' << chip + 1 << '\t' << count.Total() << '\t'
                << count.voice[0] << '\t' << count.voice[1] << '\t' << count.voice[2] << '\n';
    }
  }
  std::cout.flush();
  if (!std::cout) return 1;
  return status;
}
