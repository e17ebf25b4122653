// SPDX-License-Identifier: MIT
#include "cli/report.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "cli/message_text.h"

namespace tovarel::cli {

namespace {

// The notes that were not written, each reason that occurs, joined by commas.
std::string NotWritten(const VoiceFigures& all) {
  std::vector<std::string> parts;
  if (all.lost > 0) parts.push_back(Grouped(all.lost) + " lost between row starts");
  if (all.noName > 0) parts.push_back(Grouped(all.noName) + " without a note name");
  if (all.octave0 > 0)
    parts.push_back(Grouped(all.octave0) + " of octave 0, which A2T cannot hold");
  if (all.noise > 0) parts.push_back(Grouped(all.noise) + " on noise mixed into another waveform");
  if (all.noChannel > 0) parts.push_back(Grouped(all.noChannel) + " of a voice without a channel");
  std::string s;
  for (const std::string& p : parts) s += (s.empty() ? "" : ", ") + p;
  return s;
}

std::string JsonVoice(const VoiceFigures& v) {
  return "{\"notes\":" + std::to_string(v.notes) + ",\"written\":" + std::to_string(v.written) +
         ",\"lost\":" + std::to_string(v.lost) + ",\"no_name\":" + std::to_string(v.noName) +
         ",\"octave_0\":" + std::to_string(v.octave0) + ",\"noise\":" + std::to_string(v.noise) +
         ",\"no_channel\":" + std::to_string(v.noChannel) +
         ",\"drum_hits\":" + std::to_string(v.drumHits) + ",\"steps\":" + std::to_string(v.steps) +
         ",\"notes_beyond_header\":" + std::to_string(v.beyondHeader) + "}";
}

}  // namespace

std::string GridLine(ConversionSettings settings, const ConversionFigures& f) {
  std::string s = "speed " + std::to_string(settings.Speed) + ", skip " +
                  std::to_string(settings.LineSkip) + ": ";
  if (f.all.notes == 0) return s + "no notes in the table";
  s += Grouped(f.all.written) + " of " + Counted(f.all.notes, "note", "notes") + " written";
  const std::string rest = NotWritten(f.all);
  return rest.empty() ? s : s + "; " + rest;
}

std::string NoNoteText(const ConversionFigures& f) {
  if (f.all.notes == 0) return "no note written (no notes in the table)";
  return "no note written (" + Counted(f.all.notes, "note", "notes") + ": " + NotWritten(f.all) +
         ")";
}

std::string HiddenGatesText(const HiddenGates& h) {
  std::string voices;
  int count = 0;
  for (int v = 0; v < kMaxChipVoices; ++v) {
    if ((h.voices >> v & 1u) == 0) continue;
    voices += (count++ > 0 ? ", " : "") + std::to_string(v + 1);
  }
  return (count == 1 ? "voice " : "voices ") + voices + ": " +
         Counted(h.heldChanges, "new note", "new notes") + " without a new gate, " +
         Counted(h.gateOns, "gate-on", "gate-ons") +
         "; --gate-ons (siddump -g) shows gates that close and open again within a frame";
}

void WriteReport(std::ostream& out, ReportFormat format, const ReportEntry& e) {
  const ConversionFigures& f = e.figures;
  const bool a2t = e.format == OutputFormat::kA2t;
  if (format == ReportFormat::kJson) {
    out << "{\"input\":" << JsonString(e.input);
    if (e.song > 0) out << ",\"song\":" << e.song;
    out << ",\"output\":" << JsonString(e.output) << ",\"format\":\"" << (a2t ? "a2t" : "sng")
        << "\",\"speed\":" << int{e.settings.Speed} << ",\"skip\":" << int{e.settings.LineSkip}
        << ",\"voices\":[";
    for (int v = 0; v < f.voiceCount; ++v) {
      out << (v > 0 ? "," : "") << JsonVoice(f.voices[static_cast<std::size_t>(v)]);
    }
    out << "],\"all\":" << JsonVoice(f.all) << ",\"rows\":" << f.rows
        << ",\"patterns\":" << f.patterns << ",\"patterns_beyond_header\":" << f.beyondHeader;
    if (e.modules > 0) out << ",\"modules\":" << e.modules;
    if (e.instruments != nullptr && e.instruments->options.instruments) {
      out << ",\"instruments\":[";
      for (std::size_t i = 0; i < e.instruments->instruments.size(); ++i) {
        const InstrumentPlan::Instrument& ins = e.instruments->instruments[i];
        char adsr[8];
        std::snprintf(adsr, sizeof adsr, "%02X%02X", ins.sound.attackDecay,
                      ins.sound.sustainRelease);
        out << (i > 0 ? "," : "") << "{\"number\":" << i + 1 << ",\"sound\":\""
            << WaveClassName(ins.sound.wave) << "\",\"adsr\":\"" << adsr
            << "\",\"notes\":" << ins.notes << "}";
      }
      out << "]";
    }
    if (e.instruments != nullptr && e.instruments->options.noteOffs) {
      out << ",\"key_offs\":" << e.instruments->keyOffs;
    }
    if (e.effects != nullptr && e.effects->options.effects) {
      const EffectPlan& x = *e.effects;
      out << ",\"effects\":{\"arpeggio_rows\":" << x.arpeggioRows
          << ",\"slide_rows\":" << x.slideRows << ",\"portamento_rows\":" << x.portamentoRows
          << ",\"legato_notes\":" << x.legatoNotes << ",\"vibrato_rows\":" << x.vibratoRows
          << ",\"caught_notes\":" << x.caughtNotes << ",\"restarted_notes\":" << x.restartNotes
          << ",\"tuning_cents\":" << std::lround(x.tuningCents)
          << ",\"fine_tune\":" << int{x.fineTune} << "}";
    }
    if (e.effects != nullptr && e.effects->options.drums) {
      out << ",\"drum_rows\":" << e.effects->drumHits
          << ",\"drums_written\":" << e.effects->drumsWritten;
    }
    out << "}\n";
    return;
  }
  out << Shown(e.input) << (e.song > 0 ? " song " + std::to_string(e.song) : "") << " -> "
      << Shown(e.output) << " (" << (a2t ? "A2T" : "SNG") << ", speed " << int{e.settings.Speed}
      << ", skip " << int{e.settings.LineSkip} << ")\n";
  out << "voice      notes    written       lost    no name" << (a2t ? "   octave 0" : "")
      << "  drum hits      steps\n";
  char line[128];
  // Voices 1 to 3 are chip 1's, 4 to 6 chip 2's, 7 to 9 chip 3's.
  for (int v = 0; v <= f.voiceCount; ++v) {
    const VoiceFigures& vf = v < f.voiceCount ? f.voices[static_cast<std::size_t>(v)] : f.all;
    const std::string label = v < f.voiceCount ? std::to_string(v + 1) : "all";
    std::snprintf(line, sizeof line, "%-5s %10s %10s %10s %10s", label.c_str(),
                  Grouped(vf.notes).c_str(), Grouped(vf.written).c_str(), Grouped(vf.lost).c_str(),
                  Grouped(vf.noName).c_str());
    out << line;
    if (a2t) {
      std::snprintf(line, sizeof line, " %10s", Grouped(vf.octave0).c_str());
      out << line;
    }
    std::snprintf(line, sizeof line, " %10s %10s\n", Grouped(vf.drumHits).c_str(),
                  Grouped(vf.steps).c_str());
    out << line;
  }
  if (f.all.noise + f.all.noChannel > 0) {
    out << "also lost: " << Grouped(f.all.noise) << " on noise mixed into another waveform, "
        << Grouped(f.all.noChannel) << " of a voice without a channel\n";
  }
  out << "rows " << Grouped(f.rows) << ", patterns " << Grouped(f.patterns);
  if (e.modules > 0) {
    out << ", in " << Counted(e.modules, "module", "modules") << " of at most 64 patterns";
  } else if (a2t) {
    out << ", beyond the 64 in the header " << Grouped(f.beyondHeader) << " with "
        << Counted(f.all.beyondHeader, "note", "notes");
  }
  out << "\n";
  if (e.instruments != nullptr && e.instruments->options.instruments) {
    out << "instrument  sound          ADSR       notes\n";
    for (std::size_t i = 0; i < e.instruments->instruments.size(); ++i) {
      const InstrumentPlan::Instrument& ins = e.instruments->instruments[i];
      std::snprintf(line, sizeof line, "%-11zu %-12s   %02X%02X  %10s\n", i + 1,
                    std::string(WaveClassName(ins.sound.wave)).c_str(), ins.sound.attackDecay,
                    ins.sound.sustainRelease, Grouped(ins.notes).c_str());
      out << line;
    }
  }
  if (e.instruments != nullptr && e.instruments->options.noteOffs) {
    out << "key-offs " << Grouped(e.instruments->keyOffs) << "\n";
  }
  if (e.effects != nullptr && e.effects->options.effects) {
    const EffectPlan& x = *e.effects;
    out << "effects: arpeggio " << Grouped(x.arpeggioRows) << " rows, slide "
        << Grouped(x.slideRows) << " rows, portamento " << Grouped(x.portamentoRows)
        << " rows, vibrato " << Grouped(x.vibratoRows) << " rows\n";
    out << "notes reached by portamento without a gate " << Grouped(x.legatoNotes)
        << ", gate-ons between row starts written at the row's start " << Grouped(x.caughtNotes)
        << ", new attacks where the pitch jumps without a gate " << Grouped(x.restartNotes) << "\n";
    std::snprintf(line, sizeof line, "tuning %+ld cents, fine tune %+d\n",
                  std::lround(x.tuningCents), int{x.fineTune});
    out << line;
  }
  if (e.effects != nullptr && e.effects->options.drums) {
    out << "drums written " << Grouped(e.effects->drumsWritten) << " of the "
        << Grouped(e.effects->drumHits) << " rows with a drum hit\n";
  }
}

}  // namespace tovarel::cli
