// SPDX-License-Identifier: MIT
// One run of tovarel-convert: its options, where its output and messages go, and what it
// reads once for all inputs. Every line on standard error goes through Line, which first
// clears a progress bar, so that bar and messages never mix.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "cli/options.h"
#include "cli/songlengths.h"

namespace tovarel::cli {

struct Session {
  const ConvertOptions& options;
  std::ostream& out;
  std::ostream& err;
  bool progressShown = false;
  // Read once for --length auto; shared by the songs converted side by side.
  std::shared_ptr<const SongLengthList> songLengths;

  const CliEnvironment& env() const { return options.environment; }
  // "NAME: warning: TEXT".
  void Warning(const std::string& name, const std::string& text);
  // "tovarel-convert: TEXT".
  void Line(const std::string& text);
  // A bar on a terminal in batch runs, else nothing.
  void Progress(std::size_t done, std::size_t total, const std::string& name);
  void ClearProgress();
};

}  // namespace tovarel::cli
