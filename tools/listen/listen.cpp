// SPDX-License-Identifier: MIT
// tovarel-listen: how close an A2T module of ours sounds to the SID tune it came from.
//
// Renders each of the module's channels 0-2 alone with an OPL3 emulator (Nuked OPL3 from
// AdPlug), driven by a small player of notes and instruments that does what the tracker does
// with our cells, and each SID voice alone with libsidplayfp. Then tracks the pitch of every
// render in 20 ms steps with aubio's `aubiopitch -p yin` (yinfft makes octave errors on SID
// sound) and counts, per voice, the steps where the SID voice has a pitch and the module's
// channel is on the same semitone. A development tool and the tests' listening check.
#include <adplug/nemuopl.h>
#include <sidplayfp/SidConfig.h>
#include <sidplayfp/SidTune.h>
#include <sidplayfp/builders/residfp.h>
#include <sidplayfp/sidplayfp.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kRate = 44100;
constexpr int kTicksPerSecond = 50;                    // the module's tempo, the SID's frame rate
constexpr int kTickSamples = kRate / kTicksPerSecond;  // 882: one pitch step
constexpr int kVoices = 3;
constexpr int kMaxLag = 25;  // steps tried either way to line the two renders up

// The module as the tracker reads it: version 4, six 16-bit block lengths at 23, block 0
// (instruments, 250 x 13 bytes when stored whole) at 35, then the order list and patterns of
// 64 rows x 9 channels x 4 bytes.
constexpr std::size_t kLengthsAt = 23;
constexpr std::size_t kBlock0At = 35;
constexpr std::size_t kInstrumentBlock = 3250;
constexpr std::size_t kSlot = 13;
constexpr std::size_t kOrderList = 128;
constexpr std::size_t kPatternSize = 2304;
constexpr std::size_t kRowSize = 36;

const char kUsage[] =
    "usage: tovarel-listen [--song=N] [--seconds=S] [--skip=LINES] [--floor=P1,P2,P3]\n"
    "                      [--keep=DIR] TUNE.sid MODULE.a2t\n"
    "  Renders the module's channels 1-3 (Nuked OPL3) and the tune's voices 1-3\n"
    "  (libsidplayfp) alone, tracks their pitch with aubiopitch -p yin in 20 ms steps and\n"
    "  prints per voice the share of the SID voice's pitched steps on the same semitone.\n"
    "  --skip: the table lines skipped before the module's first row (default 0).\n"
    "  --floor: the least share in percent per voice; below it the exit status is 1.\n"
    "  --keep: writes the renders as WAV files into DIR to listen to.\n"
    "  Prints a line starting SKIP: and exits 0 when aubiopitch is not installed.\n";

struct Options {
  int song = 1;
  int seconds = 30;
  int skip = 0;
  std::optional<std::array<double, kVoices>> floors;
  std::string keep;
  std::string tune, module;
};

struct Module {
  int speed = 6;
  std::vector<std::array<std::uint8_t, kSlot>> instruments;  // empty: block 0 not stored
  std::vector<std::uint8_t> order;
  std::vector<const std::uint8_t*> patterns;
  std::vector<std::uint8_t> bytes;
};

std::optional<Module> ReadModule(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  Module m;
  m.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  const auto& b = m.bytes;
  if (b.size() < kBlock0At || std::string(b.begin(), b.begin() + 15) != "_A2tiny_module_" ||
      b[19] != 4) {
    error = "not a version-4 A2T module";
    return std::nullopt;
  }
  m.speed = b[22];
  const std::size_t block0 = b[kLengthsAt] | b[kLengthsAt + 1] << 8;
  const std::size_t orderAt = kBlock0At + block0;
  const std::size_t patternsAt = orderAt + kOrderList;
  if (b.size() < patternsAt || m.speed == 0) {
    error = "module too short";
    return std::nullopt;
  }
  // The tracker reads block 0 as stored only at its unpacked size; our 13 zero bytes are
  // not instruments.
  if (block0 == kInstrumentBlock) {
    for (std::size_t i = 0; i < kInstrumentBlock / kSlot; ++i) {
      std::array<std::uint8_t, kSlot> slot{};
      std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(kBlock0At + i * kSlot), kSlot,
                  slot.begin());
      m.instruments.push_back(slot);
    }
  }
  for (std::size_t i = 0; i < 64 && b[orderAt + i] < 0x80; ++i) m.order.push_back(b[orderAt + i]);
  for (std::size_t at = patternsAt; at + kPatternSize <= b.size(); at += kPatternSize) {
    m.patterns.push_back(&b[at]);
  }
  return m;
}

// The tracker's frequency of note byte n (1 = its C-1): block n / 12, the frequency number
// of the semitone, plus the instrument's fine-tune.
std::uint16_t TrackerFrequency(int note, int fineTune) {
  static const std::uint16_t kFnum[12] = {0x156, 0x16b, 0x181, 0x198, 0x1b0, 0x1ca,
                                          0x1e5, 0x202, 0x220, 0x241, 0x263, 0x287};
  const int n = note - 1;
  const int freq = n >= 96 ? (7 << 10 | 0x2ae) : (n / 12 << 10 | kFnum[n % 12]);
  return static_cast<std::uint16_t>(freq + fineTune);
}

// One channel of the module alone, at 50 ticks a second, `speed` ticks a row.
std::vector<short> RenderChannel(const Module& m, int channel, int ticks) {
  static const int kModulator[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};
  const int mod = kModulator[channel], car = mod + 3;
  CNemuopl opl(kRate);
  opl.init();
  opl.write(0x01, 0x20);  // waveform select on
  std::vector<short> out;
  out.reserve(static_cast<std::size_t>(ticks) * kTickSamples);
  std::vector<short> stereo(2 * kTickSamples);
  int instrument = 0, fineTune = 0;
  std::uint16_t freq = 0;
  for (int tick = 0; tick < ticks; ++tick) {
    if (tick % m.speed == 0) {
      const std::size_t row = static_cast<std::size_t>(tick / m.speed);
      const std::size_t orderIndex = row / 64;
      if (orderIndex < m.order.size() && m.order[orderIndex] < m.patterns.size()) {
        const std::uint8_t* cell =
            m.patterns[m.order[orderIndex]] + (row % 64) * kRowSize + channel * 4;
        const int note = cell[0], ins = cell[1];
        if (ins != 0 && ins != instrument &&
            static_cast<std::size_t>(ins) <= m.instruments.size()) {
          const auto& s = m.instruments[static_cast<std::size_t>(ins - 1)];
          const int regs[5] = {0x20, 0x40, 0x60, 0x80, 0xE0};
          for (int r = 0; r < 5; ++r) {
            opl.write(regs[r] + mod, s[static_cast<std::size_t>(2 * r)]);
            opl.write(regs[r] + car, s[static_cast<std::size_t>(2 * r + 1)]);
          }
          opl.write(0xC0 + channel, s[10] | 0x30);
          fineTune = static_cast<std::int8_t>(s[12]);
          instrument = ins;
        }
        if (note >= 1 && note <= 97) {
          freq = TrackerFrequency(note, fineTune);
          opl.write(0xB0 + channel, 0);  // key up first, so that the envelope starts again
          opl.write(0xA0 + channel, freq & 0xFF);
          opl.write(0xB0 + channel, 0x20 | (freq >> 8 & 0x1F));
        } else if (note == 255) {
          opl.write(0xB0 + channel, freq >> 8 & 0x1F);  // key-off: the release begins
        }
      }
    }
    opl.update(stereo.data(), kTickSamples);
    for (int i = 0; i < kTickSamples; ++i) out.push_back(stereo[static_cast<std::size_t>(2 * i)]);
  }
  return out;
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

// MIDI pitch per 20 ms step; 0 where aubio hears none (silence below -60 dB included).
std::optional<std::vector<double>> TrackPitch(const std::string& aubio, const fs::path& wav) {
  const std::string command = "'" + aubio + "' -i '" + wav.string() + "' -p yin -u midi -H " +
                              std::to_string(kTickSamples) + " -B 2048 -s -60";
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return std::nullopt;
  std::vector<double> steps;
  double time = 0, pitch = 0;
  while (std::fscanf(p, "%lf %lf", &time, &pitch) == 2) steps.push_back(pitch);
  if (::pclose(p) != 0) return std::nullopt;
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
    } else if (auto v = value("--keep")) {
      o.keep = *v;
    } else if (a.rfind("--", 0) == 0) {
      return std::nullopt;
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 2) return std::nullopt;
  o.tune = files[0];
  o.module = files[1];
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> parsed = ParseOptions(argc, argv);
  if (!parsed) {
    std::cerr << kUsage;
    return 2;
  }
  const Options& o = *parsed;
  const std::optional<std::string> aubio = FindInPath("aubiopitch");
  if (!aubio) {
    std::cout << "SKIP: aubiopitch is not installed (Debian: aubio-tools)\n";
    return 0;
  }
  std::string error;
  const std::optional<Module> module = ReadModule(o.module, error);
  if (!module) {
    std::cerr << "tovarel-listen: " << o.module << ": " << error << "\n";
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
  // The SID runs from its start; the module's first row is table line `skip`, and a few
  // steps more either way find the lag of the library's first play call.
  const int sidSamples = (ticks + o.skip + 2 * kMaxLag + 1) * kTickSamples;
  std::array<std::vector<double>, kVoices> sidPitch, modPitch;
  std::array<double, kVoices> sidRms{}, modRms{};
  int status = 0;
  for (int v = 0; v < kVoices && status == 0; ++v) {
    const std::optional<std::vector<short>> sid = RenderSidVoice(o, v, sidSamples, error);
    if (!sid) {
      std::cerr << "tovarel-listen: " << o.tune << ": " << error << "\n";
      status = 1;
      break;
    }
    const std::vector<short> opl = RenderChannel(*module, v, ticks);
    sidRms[static_cast<std::size_t>(v)] = Rms(*sid);
    modRms[static_cast<std::size_t>(v)] = Rms(opl);
    const fs::path sidWav = dir / ("sid-voice" + std::to_string(v + 1) + ".wav");
    const fs::path oplWav = dir / ("module-channel" + std::to_string(v + 1) + ".wav");
    if (!WriteWav(sidWav, *sid) || !WriteWav(oplWav, opl)) {
      std::cerr << "tovarel-listen: cannot write " << dir << "\n";
      status = 1;
      break;
    }
    auto sp = TrackPitch(*aubio, sidWav);
    auto mp = TrackPitch(*aubio, oplWav);
    if (!sp || !mp) {
      std::cerr << "tovarel-listen: aubiopitch failed\n";
      status = 1;
      break;
    }
    sidPitch[static_cast<std::size_t>(v)] = std::move(*sp);
    modPitch[static_cast<std::size_t>(v)] = std::move(*mp);
  }
  if (!made.empty()) fs::remove_all(made);
  if (status != 0) return status;

  // Same semitone: both pitches rounded to the nearest MIDI note agree.
  const auto count = [&](int v, int lag, int& voiced, int& same) {
    voiced = same = 0;
    const auto& s = sidPitch[static_cast<std::size_t>(v)];
    const auto& m = modPitch[static_cast<std::size_t>(v)];
    for (int j = 0; j < ticks && j < static_cast<int>(m.size()); ++j) {
      const int i = j + o.skip + lag;
      if (i < 0 || i >= static_cast<int>(s.size()) || s[static_cast<std::size_t>(i)] <= 0) continue;
      ++voiced;
      if (m[static_cast<std::size_t>(j)] > 0 && std::lround(m[static_cast<std::size_t>(j)]) ==
                                                    std::lround(s[static_cast<std::size_t>(i)])) {
        ++same;
      }
    }
  };
  int bestLag = 0, bestSame = -1;
  for (int lag = -kMaxLag; lag <= kMaxLag; ++lag) {
    int total = 0;
    for (int v = 0; v < kVoices; ++v) {
      int voiced = 0, same = 0;
      count(v, lag, voiced, same);
      total += same;
    }
    if (total > bestSame) bestSame = total, bestLag = lag;
  }

  std::size_t instruments = 0;  // slots in use
  for (const auto& slot : module->instruments) {
    instruments += slot != std::array<std::uint8_t, kSlot>{} ? 1 : 0;
  }
  std::printf("%s song %d, %d s; module speed %d, skip %d, %zu instruments; lag %+d steps\n",
              fs::path(o.tune).filename().c_str(), o.song, o.seconds, module->speed, o.skip,
              instruments, bestLag);
  std::printf("voice  pitched  same  share    sid rms  module rms\n");
  int result = 0;
  for (int v = 0; v < kVoices; ++v) {
    int voiced = 0, same = 0;
    count(v, bestLag, voiced, same);
    const double share = voiced == 0 ? 100.0 : 100.0 * same / voiced;
    const double floor = o.floors ? (*o.floors)[static_cast<std::size_t>(v)] : 0.0;
    const bool below = o.floors && share < floor;
    std::printf(
        "%-5d  %7d  %4d  %5.1f%%  %7.5f  %10.5f%s\n", v + 1, voiced, same, share,
        sidRms[static_cast<std::size_t>(v)], modRms[static_cast<std::size_t>(v)],
        below ? ("  below the floor of " + std::to_string(static_cast<int>(floor)) + " %").c_str()
              : "");
    if (below) result = 1;
  }
  return result;
}
