// SPDX-License-Identifier: MIT
#include "cli/session.h"

#include <filesystem>

#include "cli/message_text.h"
#include "cli/texts.h"

namespace tovarel::cli {

void Session::Warning(const std::string& name, const std::string& text) {
  Line(name + ": " + std::string(texts::kCliWarning) + OneLine(text));
}

void Session::Line(const std::string& text) {
  ClearProgress();
  err << kPrefix << text << "\n";
}

void Session::Progress(std::size_t done, std::size_t total, const std::string& name) {
  if (!env().errIsTerminal || total < 2) return;
  constexpr std::size_t kWidth = 30;
  const std::size_t filled = done * kWidth / total;
  err << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, '.') << "] " << done
      << "/" << total << " "
      << OneLine(std::filesystem::path(name).filename().string()).substr(0, 40) << "\x1b[K"
      << std::flush;
  progressShown = true;
}

void Session::ClearProgress() {
  if (progressShown) err << "\r\x1b[K";
  progressShown = false;
}

}  // namespace tovarel::cli
