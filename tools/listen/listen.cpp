// SPDX-License-Identifier: MIT
// tovarel-listen: how close an A2T module of ours sounds to the SID tune it came from.
//
// Renders each of the module's channels 0-2 alone with an OPL3 emulator (Nuked OPL3 from
// AdPlug), driven by a player that does with the cells what the tracker does (a2t_play.h:
// notes, instruments, key-offs and the pitch effects). Tracks the pitch of every render in
// 20 ms steps with aubio's `aubiopitch` (the median of three of its trackers) and counts, per
// voice, the frames where the dump table's voice sounds a pitched waveform and the channel is on
// the semitone of the voice's frequency register. The SID's own sound is no fair reference for
// this: ring modulation, sync, filter sweeps and per-frame arpeggios make its tracked pitch miss
// its own register semitone most of the time. A development tool and the tests' listening check.
#include <adplug/nemuopl.h>
#include <sidplayfp/SidConfig.h>
#include <sidplayfp/SidTune.h>
#include <sidplayfp/builders/residfp.h>
#include <sidplayfp/sidplayfp.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "a2t_play.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRate = 44100;
constexpr int kTicksPerSecond = 50;                    // the module's tempo, the SID's frame rate
constexpr int kTickSamples = kRate / kTicksPerSecond;  // 882: one pitch step
constexpr int kVoices = 3;
constexpr int kMaxLag = 4;  // steps the pitch tracker's window may lag the sound

const char kUsage[] =
    "usage: tovarel-listen [--seconds=S] [--skip=LINES] [--floor=P1,P2,P3] [--drum-floor=P]\n"
    "                      [--keep=DIR] [--song=N] TABLE.txt MODULE.a2t [TUNE.sid]\n"
    "  Renders the module's channels 1-3 (Nuked OPL3, played as the tracker plays them, with\n"
    "  their effects), tracks their pitch with aubiopitch (yin, yinfft, mcomb) in 20 ms steps and "
    "prints per\n"
    "  voice the share of the frames where the table's voice sounds a pitched waveform whose\n"
    "  register semitone the channel sounds too; beside it the ceiling, the same channel with\n"
    "  the register's semitone set on every frame; and how many of the voice's gate-ons on\n"
    "  noise (drum hits) have an onset in the channel within 40 ms.\n"
    "  --skip: the table lines skipped before the module's first row (default 0).\n"
    "  --floor: the least share in percent per voice; --drum-floor: the least share of drum\n"
    "  hits heard over all voices; below either the exit status is 1.\n"
    "  --keep: writes the renders as WAV files into DIR (with TUNE.sid also the SID's voices).\n"
    "  --exact: no render; the channel's pitch is the frequency the player sets, where its key\n"
    "  is down (quick, for trying the converter's choices; deaf to the instruments' sound).\n"
    "  Prints a line starting SKIP: and exits 0 when aubiopitch is not installed.\n";

struct Options {
  int song = 1;
  int seconds = 30;
  int skip = 0;
  std::optional<std::array<double, kVoices>> floors;
  std::optional<double> drumFloor;
  std::string keep;
  bool exact = false;
  int trace = 0;  // with --exact: the voice whose frames are printed
  std::string table, module, tune;
};

// One frame of a voice in the table: the frequency register and control byte (carried over
// the dots) and whether its gate opened there by the table's rule.
struct VoiceFrame {
  std::uint16_t frequency = 0;
  std::uint8_t control = 0;
  bool gateOn = false;
  bool Pitched() const { return (control & 1) && (control & 0x70) && !(control & 0x80); }
  bool Drum() const { return gateOn && (control & 0x80); }
};

bool Hex(const std::string& line, std::size_t at, int digits, std::uint16_t& value) {
  std::uint16_t v = 0;
  for (int i = 0; i < digits; ++i) {
    const std::size_t p = at + static_cast<std::size_t>(i);
    if (p >= line.size() || !std::isxdigit(static_cast<unsigned char>(line[p]))) return false;
    const char c = line[p];
    v = static_cast<std::uint16_t>(v << 4 | (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10));
  }
  value = v;
  return true;
}

// The table's voices 1-3 line by line, numbered as the converter's rows number them: the
// first five lines of the file are dropped (the preamble, whose length varies: a tune that
// makes the dump program warn has a longer one), so the module's first row is line
// `skip` + 2. Lines that are no frames (headings, separators) hold a silent voice.
std::optional<std::array<std::vector<VoiceFrame>, kVoices>> ReadTable(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::array<std::vector<VoiceFrame>, kVoices> voices;
  std::array<VoiceFrame, kVoices> now{};
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    if (number++ < 5) continue;
    // Frame lines: "|  1234 | ...".
    if (line.size() < 10 || line[0] != '|' || !std::isdigit(static_cast<unsigned char>(line[6]))) {
      for (auto& v : voices) v.push_back(VoiceFrame{});
      continue;
    }
    for (int v = 0; v < kVoices; ++v) {
      const std::size_t d = 28 * static_cast<std::size_t>(v);
      VoiceFrame& f = now[static_cast<std::size_t>(v)];
      const std::uint8_t before = f.control;
      const bool freqShown = Hex(line, 10 + d, 4, f.frequency);
      std::uint16_t control = 0;
      const bool shown = Hex(line, 24 + d, 2, control);
      if (shown) f.control = static_cast<std::uint8_t>(control);
      const bool bare = freqShown && line.size() > 16 + d && line[15 + d] == ' ' &&
                        std::strchr("ABCDEFG", line[16 + d]) != nullptr && line[16 + d] != 0;
      f.gateOn =
          shown && (f.control & 1) && f.control >= 0x10 && (!(before & 1) || before < 0x10 || bare);
      voices[static_cast<std::size_t>(v)].push_back(f);
    }
  }
  return voices;
}

double SidPitch(std::uint16_t reg) {
  const double hz = std::max<std::uint16_t>(reg, 1) * 985248.0 / 16777216.0;
  return 69.0 + 12.0 * std::log2(hz / 440.0);
}

// One channel of the module alone, at 50 ticks a second. With `ceiling`, every frame where
// the table's voice sounds a pitched waveform plays the register's semitone instead.
std::vector<short> RenderChannel(const tovarel::listen::A2tModule& m, int channel, int ticks,
                                 const std::vector<VoiceFrame>* ceiling, int skip) {
  static const int kModulator[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};
  const int mod = kModulator[channel], car = mod + 3;
  CNemuopl opl(kRate);
  opl.init();
  opl.write(0x01, 0x20);  // waveform select on
  std::vector<short> out;
  out.reserve(static_cast<std::size_t>(ticks) * kTickSamples);
  std::vector<short> stereo(2 * kTickSamples);
  tovarel::listen::A2tChannelPlayer player(m, channel);
  bool keyWas = false;
  // The ceiling sounds from the first frame on: until the channel names an instrument it
  // plays the module's first one.
  int loaded = 0;
  for (int tick = 0; tick < ticks; ++tick) {
    const auto t = player.Step();
    int wanted = t.instrument;
    if (wanted == 0 && ceiling != nullptr && !m.instruments.empty()) wanted = 1;
    if (wanted != loaded && wanted > 0 &&
        static_cast<std::size_t>(wanted) <= m.instruments.size()) {
      loaded = wanted;
      const auto& s = m.instruments[static_cast<std::size_t>(wanted - 1)];
      const int regs[5] = {0x20, 0x40, 0x60, 0x80, 0xE0};
      for (int r = 0; r < 5; ++r) {
        opl.write(regs[r] + mod, s[static_cast<std::size_t>(2 * r)]);
        opl.write(regs[r] + car, s[static_cast<std::size_t>(2 * r + 1)]);
      }
      opl.write(0xC0 + channel, s[10] | 0x30);
    }
    std::uint16_t freq = t.freq;
    bool key = t.keyOn;
    if (ceiling != nullptr) {
      const std::size_t frame = static_cast<std::size_t>(tick + skip + 2);
      if (frame < ceiling->size() && (*ceiling)[frame].Pitched()) {
        static const std::uint16_t kFnum[12] = {0x157, 0x16b, 0x181, 0x198, 0x1b0, 0x1ca,
                                                0x1e5, 0x202, 0x220, 0x241, 0x263, 0x287};
        // The heard pitch is an octave above the OPL's: our instruments double it.
        const long index =
            std::clamp(std::lround(SidPitch((*ceiling)[frame].frequency)) - 24, 0L, 95L);
        freq = static_cast<std::uint16_t>((index / 12) << 10 | kFnum[index % 12]);
        key = true;
      }
    }
    if (t.attack || (key && !keyWas)) opl.write(0xB0 + channel, 0);  // the envelope starts again
    opl.write(0xA0 + channel, freq & 0xFF);
    opl.write(0xB0 + channel, (key ? 0x20 : 0) | (freq >> 8 & 0x1F));
    keyWas = key;
    opl.update(stereo.data(), kTickSamples);
    for (int i = 0; i < kTickSamples; ++i) out.push_back(stereo[static_cast<std::size_t>(2 * i)]);
  }
  return out;
}

// Where a sound starts: 10 ms windows whose level rises 6 dB or more over the louder of the
// three before it, above -50 dB.
std::vector<int> OnsetsMs(const std::vector<short>& s) {
  constexpr std::size_t kWindow = kRate / 100;
  std::vector<double> level;
  for (std::size_t at = 0; at + kWindow <= s.size(); at += kWindow) {
    double sum = 0;
    for (std::size_t i = at; i < at + kWindow; ++i) sum += (s[i] / 32768.0) * (s[i] / 32768.0);
    level.push_back(std::sqrt(sum / kWindow));
  }
  std::vector<int> onsets;
  for (std::size_t i = 0; i < level.size(); ++i) {
    double before = 0;
    for (std::size_t j = i >= 3 ? i - 3 : 0; j < i; ++j) before = std::max(before, level[j]);
    if (level[i] > 0.00316 && level[i] >= 2.0 * before) onsets.push_back(static_cast<int>(i * 10));
  }
  return onsets;
}

std::optional<std::vector<short>> RenderSidVoice(const Options& o, int voice, int samples,
                                                 std::string& error) {
  SidTune tune(o.tune.c_str());
  if (!tune.getStatus()) {
    error = tune.statusString();
    return std::nullopt;
  }
  if (tune.selectSong(static_cast<unsigned>(o.song)) != static_cast<unsigned>(o.song)) {
    error = "no song " + std::to_string(o.song);
    return std::nullopt;
  }
  // The builder outlives the player, which hands its chips back to it when destroyed.
  ReSIDfpBuilder builder("tovarel-listen");
  builder.create(1);
  sidplayfp player;
  SidConfig config;
  config.defaultC64Model = SidConfig::PAL;  // the machine the dump models, 50 frames a second
  config.forceC64Model = true;
  config.frequency = kRate;
  config.playback = SidConfig::MONO;
  config.samplingMethod = SidConfig::INTERPOLATE;
  config.sidEmulation = &builder;
  config.powerOnDelay = 0;  // repeatable runs
  if (!player.config(config) || !player.load(&tune)) {
    error = player.error();
    return std::nullopt;
  }
  std::vector<short> out(static_cast<std::size_t>(samples));
  std::size_t done = 0;
  while (done < out.size()) {
    // The flag reaches the chip as "mute" (true silences the voice), whatever the library's
    // header says; set before every call, in case a call sets the chips up anew.
    for (int v = 0; v < kVoices; ++v) player.mute(0, static_cast<unsigned>(v), v != voice);
    const auto n = player.play(
        out.data() + done,
        static_cast<std::uint_least32_t>(std::min<std::size_t>(out.size() - done, kTickSamples)));
    if (n == 0) break;
    done += n;
  }
  out.resize(done);
  return out;
}

bool WriteWav(const fs::path& path, const std::vector<short>& s) {
  std::ofstream f(path, std::ios::binary);
  const auto le = [&f](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) f.put(static_cast<char>(v >> (8 * i) & 0xFF));
  };
  const std::uint32_t data = static_cast<std::uint32_t>(s.size() * 2);
  f.write("RIFF", 4);
  le(36 + data, 4);
  f.write("WAVEfmt ", 8);
  le(16, 4);
  le(1, 2);  // PCM
  le(1, 2);  // mono
  le(kRate, 4);
  le(kRate * 2, 4);
  le(2, 2);
  le(16, 2);
  f.write("data", 4);
  le(data, 4);
  for (short v : s) le(static_cast<std::uint16_t>(v), 2);
  return static_cast<bool>(f);
}

double Rms(const std::vector<short>& s) {
  double sum = 0;
  for (short v : s) sum += (v / 32768.0) * (v / 32768.0);
  return s.empty() ? 0 : std::sqrt(sum / static_cast<double>(s.size()));
}

std::optional<std::string> FindInPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const fs::path p = fs::path(dir.empty() ? "." : dir) / name;
    if (::access(p.c_str(), X_OK) == 0) return p.string();
  }
  return std::nullopt;
}

// MIDI pitch per 20 ms step; 0 where aubio hears none (silence below -60 dB included). Each
// of aubio's pitch trackers takes the octave below (or a partial above) for whole notes of
// some FM patches, and each on other notes: plain yin on a narrow pulse a few cents off,
// yinfft on a high pulse lead. The median of three (yin, yinfft, mcomb) is right where one
// of them errs.
std::optional<std::vector<double>> TrackPitch(const std::string& aubio, const fs::path& wav) {
  std::array<std::vector<double>, 3> tracks;
  const char* const methods[3] = {"yin", "yinfft", "mcomb"};
  for (std::size_t m = 0; m < 3; ++m) {
    const std::string command = "'" + aubio + "' -i '" + wav.string() + "' -p " + methods[m] +
                                " -u midi -H " + std::to_string(kTickSamples) + " -B 2048 -s -60";
    FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) return std::nullopt;
    double time = 0, pitch = 0;
    while (std::fscanf(p, "%lf %lf", &time, &pitch) == 2) tracks[m].push_back(pitch);
    if (::pclose(p) != 0) return std::nullopt;
  }
  const std::size_t n = std::min({tracks[0].size(), tracks[1].size(), tracks[2].size()});
  std::vector<double> steps(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::array<double, 3> v = {tracks[0][i], tracks[1][i], tracks[2][i]};
    std::sort(v.begin(), v.end());
    steps[i] = v[1];
  }
  return steps;
}

bool ParseInt(std::string_view text, int& value) {
  try {
    std::size_t used = 0;
    value = std::stoi(std::string(text), &used);
    return used == text.size();
  } catch (...) {
    return false;
  }
}

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options o;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const auto value = [&a](std::string_view name) -> std::optional<std::string> {
      if (a.rfind(std::string(name) + "=", 0) == 0) return a.substr(name.size() + 1);
      return std::nullopt;
    };
    if (auto v = value("--song")) {
      if (!ParseInt(*v, o.song) || o.song < 1) return std::nullopt;
    } else if (auto v = value("--seconds")) {
      if (!ParseInt(*v, o.seconds) || o.seconds < 1 || o.seconds > 900) return std::nullopt;
    } else if (auto v = value("--skip")) {
      if (!ParseInt(*v, o.skip) || o.skip < 0 || o.skip > 255) return std::nullopt;
    } else if (auto v = value("--floor")) {
      std::array<double, kVoices> f{};
      std::istringstream in(*v);
      char comma = 0;
      if (!(in >> f[0] >> comma >> f[1] >> comma >> f[2])) return std::nullopt;
      o.floors = f;
    } else if (auto v = value("--drum-floor")) {
      int f = 0;
      if (!ParseInt(*v, f)) return std::nullopt;
      o.drumFloor = f;
    } else if (auto v = value("--keep")) {
      o.keep = *v;
    } else if (a == "--exact") {
      o.exact = true;
    } else if (auto v = value("--trace")) {
      if (!ParseInt(*v, o.trace)) return std::nullopt;
    } else if (a.rfind("--", 0) == 0) {
      return std::nullopt;
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 2 && files.size() != 3) return std::nullopt;
  o.table = files[0];
  o.module = files[1];
  if (files.size() == 3) o.tune = files[2];
  return o;
}

// The share per voice without rendering: the player's frequency where the key is down.
int Exact(const Options& o) {
  std::ifstream moduleFile(o.module, std::ios::binary);
  std::string error;
  const auto module = tovarel::listen::ParseA2t(
      std::vector<std::uint8_t>(std::istreambuf_iterator<char>(moduleFile),
                                std::istreambuf_iterator<char>()),
      error);
  const auto table = ReadTable(o.table);
  if (!module || !table) {
    std::cerr << "tovarel-listen: cannot read " << (module ? o.table : o.module) << "\n";
    return 1;
  }
  const int ticks = o.seconds * kTicksPerSecond;
  std::printf("voice  pitched   same  share\n");
  for (int v = 0; v < kVoices; ++v) {
    tovarel::listen::A2tChannelPlayer player(*module, v);
    const auto& frames = (*table)[static_cast<std::size_t>(v)];
    int voiced = 0, same = 0;
    for (int j = 0; j < ticks; ++j) {
      const auto t = player.Step();
      const std::size_t frame = static_cast<std::size_t>(j + o.skip + 2);
      if (frame >= frames.size() || !frames[frame].Pitched()) continue;
      ++voiced;
      const double number = std::max(1, t.freq & 0x3FF);
      const double heard =
          69.0 + 12.0 * std::log2(2.0 * number * 49716.0 /
                                  std::ldexp(1.0, 20 - ((t.freq >> 10) & 7)) / 440.0);
      const bool match = t.keyOn && t.instrument != 0 &&
                         std::lround(heard) == std::lround(SidPitch(frames[frame].frequency));
      if (match) ++same;
      if (o.trace == v + 1) {
        std::printf("tick %5d  voice %6.2f  channel %6.2f%s%s\n", j,
                    SidPitch(frames[frame].frequency), heard, t.keyOn ? "" : " (key up)",
                    match ? "" : "  miss");
      }
    }
    std::printf("%-5d  %7d  %5d  %4.1f%%\n", v + 1, voiced, same,
                voiced == 0 ? 100.0 : 100.0 * same / voiced);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> parsed = ParseOptions(argc, argv);
  if (!parsed) {
    std::cerr << kUsage;
    return 2;
  }
  const Options& o = *parsed;
  if (o.exact) return Exact(o);
  const std::optional<std::string> aubio = FindInPath("aubiopitch");
  if (!aubio) {
    std::cout << "SKIP: aubiopitch is not installed (Debian: aubio-tools)\n";
    return 0;
  }
  std::string error;
  std::ifstream moduleFile(o.module, std::ios::binary);
  std::optional<tovarel::listen::A2tModule> module = tovarel::listen::ParseA2t(
      std::vector<std::uint8_t>(std::istreambuf_iterator<char>(moduleFile),
                                std::istreambuf_iterator<char>()),
      error);
  if (!module) {
    std::cerr << "tovarel-listen: " << o.module << ": " << error << "\n";
    return 1;
  }
  const auto table = ReadTable(o.table);
  if (!table || (*table)[0].empty()) {
    std::cerr << "tovarel-listen: " << o.table << ": no frames read\n";
    return 1;
  }

  fs::path dir = o.keep;
  std::string made;
  if (dir.empty()) {
    std::string pattern = (fs::temp_directory_path() / "tovarel-listen-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::cerr << "tovarel-listen: cannot create a temporary folder\n";
      return 1;
    }
    dir = made = pattern;
  } else {
    fs::create_directories(dir);
  }

  const int ticks = o.seconds * kTicksPerSecond;
  std::array<std::vector<double>, kVoices> modPitch, ceilPitch;
  std::array<std::vector<int>, kVoices> onsets;
  std::array<double, kVoices> modRms{};
  int status = 0;
  for (int v = 0; v < kVoices && status == 0; ++v) {
    const auto& frames = (*table)[static_cast<std::size_t>(v)];
    const std::vector<short> opl = RenderChannel(*module, v, ticks, nullptr, o.skip);
    const std::vector<short> top = RenderChannel(*module, v, ticks, &frames, o.skip);
    modRms[static_cast<std::size_t>(v)] = Rms(opl);
    onsets[static_cast<std::size_t>(v)] = OnsetsMs(opl);
    const fs::path oplWav = dir / ("module-channel" + std::to_string(v + 1) + ".wav");
    const fs::path topWav = dir / ("ceiling-channel" + std::to_string(v + 1) + ".wav");
    if (!WriteWav(oplWav, opl) || !WriteWav(topWav, top)) {
      std::cerr << "tovarel-listen: cannot write " << dir << "\n";
      status = 1;
      break;
    }
    if (!o.keep.empty() && !o.tune.empty()) {
      const auto sid = RenderSidVoice(o, v, (ticks + o.skip) * kTickSamples, error);
      if (!sid || !WriteWav(dir / ("sid-voice" + std::to_string(v + 1) + ".wav"), *sid)) {
        std::cerr << "tovarel-listen: " << o.tune << ": " << error << "\n";
        status = 1;
        break;
      }
    }
    auto mp = TrackPitch(*aubio, oplWav);
    auto cp = TrackPitch(*aubio, topWav);
    if (!mp || !cp) {
      std::cerr << "tovarel-listen: aubiopitch failed\n";
      status = 1;
      break;
    }
    modPitch[static_cast<std::size_t>(v)] = std::move(*mp);
    ceilPitch[static_cast<std::size_t>(v)] = std::move(*cp);
  }
  if (!made.empty()) fs::remove_all(made);
  if (status != 0) return status;

  // A frame counts where the voice sounds a pitched waveform with its gate open; the
  // channel matches when its tracked pitch rounds to the register's semitone. The tracker's
  // analysis window lags the sound by a step or two: the lag where most frames agree is used.
  const auto count = [&](const std::array<std::vector<double>, kVoices>& pitch, int v, int lag,
                         int& voiced, int& same) {
    voiced = same = 0;
    const auto& frames = (*table)[static_cast<std::size_t>(v)];
    const auto& m = pitch[static_cast<std::size_t>(v)];
    for (int j = 0; j < ticks; ++j) {
      const std::size_t frame = static_cast<std::size_t>(j + o.skip + 2);
      if (frame >= frames.size() || !frames[frame].Pitched()) continue;
      ++voiced;
      const int i = j + lag;
      if (i < 0 || i >= static_cast<int>(m.size())) continue;
      const double heard = m[static_cast<std::size_t>(i)];
      if (heard > 0 && std::lround(heard) == std::lround(SidPitch(frames[frame].frequency))) ++same;
    }
  };
  const auto bestLag = [&](const std::array<std::vector<double>, kVoices>& pitch) {
    int best = 0, bestSame = -1;
    for (int lag = 0; lag <= kMaxLag; ++lag) {
      int total = 0;
      for (int v = 0; v < kVoices; ++v) {
        int voiced = 0, same = 0;
        count(pitch, v, lag, voiced, same);
        total += same;
      }
      if (total > bestSame) bestSame = total, best = lag;
    }
    return best;
  };
  const int lag = bestLag(modPitch), ceilLag = bestLag(ceilPitch);

  std::size_t instruments = 0;  // slots in use
  for (const auto& slot : module->instruments) {
    instruments += slot != std::array<std::uint8_t, 13>{} ? 1 : 0;
  }
  std::printf("%s, %d s; module speed %d, skip %d, %zu instruments; lag %d steps\n",
              fs::path(o.table).filename().c_str(), o.seconds, module->speed, o.skip, instruments,
              lag);
  std::printf("voice  pitched   same  share  ceiling  module rms  drum hits  heard\n");
  int result = 0, drums = 0, heardDrums = 0;
  for (int v = 0; v < kVoices; ++v) {
    int voiced = 0, same = 0, cv = 0, cs = 0;
    count(modPitch, v, lag, voiced, same);
    count(ceilPitch, v, ceilLag, cv, cs);
    const double share = voiced == 0 ? 100.0 : 100.0 * same / voiced;
    const double ceil = cv == 0 ? 100.0 : 100.0 * cs / cv;
    // Drum hits: the voice's gate-ons on noise; heard when the channel has an onset within
    // 40 ms of the frame.
    int hits = 0, heard = 0;
    const auto& frames = (*table)[static_cast<std::size_t>(v)];
    for (int j = 0; j < ticks; ++j) {
      const std::size_t frame = static_cast<std::size_t>(j + o.skip + 2);
      if (frame >= frames.size() || !frames[frame].Drum()) continue;
      ++hits;
      const int ms = j * 20;
      for (const int at : onsets[static_cast<std::size_t>(v)]) {
        if (std::abs(at - ms) <= 40) {
          ++heard;
          break;
        }
      }
    }
    drums += hits;
    heardDrums += heard;
    const double floor = o.floors ? (*o.floors)[static_cast<std::size_t>(v)] : 0.0;
    const bool below = o.floors && share < floor;
    std::printf(
        "%-5d  %7d  %5d  %4.1f%%  %6.1f%%  %10.5f  %9d  %5d%s\n", v + 1, voiced, same, share, ceil,
        modRms[static_cast<std::size_t>(v)], hits, heard,
        below ? ("  below the floor of " + std::to_string(static_cast<int>(floor)) + " %").c_str()
              : "");
    if (below) result = 1;
  }
  if (o.drumFloor && drums > 0 && 100.0 * heardDrums / drums < *o.drumFloor) {
    std::printf("drum hits heard %d of %d, below the floor of %d %%\n", heardDrums, drums,
                static_cast<int>(*o.drumFloor));
    result = 1;
  }
  return result;
}
