// SPDX-License-Identifier: MIT
// What tovarel-convert says about a conversion: the line of a chosen grid and the warning for
// a module without notes on standard error, and the report (--report, --report=json) on
// standard output. All of them use the words of convert/figures.h: notes (gate-ons of pitched
// sound), written, lost between row starts, no name, octave 0, noise, no channel; drum hits
// and steps apart.
#pragma once

#include <ostream>
#include <string>

#include "cli/options.h"
#include "convert/conversion.h"
#include "convert/effects.h"
#include "convert/figures.h"
#include "convert/instruments.h"
#include "convert/note_table.h"

namespace tovarel::cli {

// "speed 4, skip 1: 9 of 10 notes written; 1 lost between row starts".
std::string GridLine(ConversionSettings settings, const ConversionFigures& f);
// Why no note was written: "no note written (3 notes: 3 lost between row starts)".
std::string NoNoteText(const ConversionFigures& f);
// The one line for voices whose notes change far more often than their gates open: "voice 1:
// 194 new notes without a new gate, 1 gate-on; --gate-ons (siddump -g) shows ...".
std::string HiddenGatesText(const HiddenGates& h);

struct ReportEntry {
  std::string input;
  int song = 0;  // 0: not told apart
  std::string output;
  OutputFormat format = OutputFormat::kA2t;
  ConversionSettings settings;
  ConversionFigures figures;
  std::uint32_t modules = 0;  // --split: the modules written; 0: one file, not split
  const InstrumentPlan* instruments = nullptr;  // A2T: the instruments and key-offs made
  const EffectPlan* effects = nullptr;          // A2T: the effects and drums written
};

// The report of one conversion: a few lines of text, or one JSON object on one line.
void WriteReport(std::ostream& out, ReportFormat format, const ReportEntry& e);

}  // namespace tovarel::cli
