// SPDX-License-Identifier: MIT
// Tovarel: the one window in which SID tunes become AdLib tracker patterns.
//
//   tovarel [FILE.sid]     the window, with FILE.sid as the SID file when given
//   tovarel --help | --version
#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QStringList>
#include <cstdio>
#include <string_view>

#include "app/command_line.h"
#include "app/form1.h"
#include "app/texts.h"

namespace {

using tovarel::window::CommandLine;

void Print(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

// Fails where standard output could not take the text (a closed pipe, a full disk).
int PrintToStandardOutput(std::string_view text) {
  Print(stdout, text);
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  // --help and --version are answered before Qt starts, so they need no display.
  QStringList raw;
  for (int i = 1; i < argc; ++i) raw << QString::fromLocal8Bit(argv[i]);
  switch (tovarel::window::ParseCommandLine(raw).action) {
    case CommandLine::Action::kHelp:
      return PrintToStandardOutput(tovarel::texts::kUsage);
    case CommandLine::Action::kVersion:
      return PrintToStandardOutput("tovarel " TOVAREL_VERSION "\n");
    default:
      break;
  }
  QApplication app(argc, argv);  // takes Qt's own options (-platform, -style ...) out
  const CommandLine line = tovarel::window::ParseCommandLine(QCoreApplication::arguments().mid(1));
  if (line.action == CommandLine::Action::kError) {
    Print(stderr, "tovarel: " + line.error.toLocal8Bit().toStdString() + "\n");
    Print(stderr, tovarel::texts::kUsage);
    return 2;
  }
  tovarel::window::TForm1 form;
  tovarel::window::Form1 = &form;
  if (!line.file.isEmpty()) form.Edit1->setText(QFileInfo(line.file).absoluteFilePath());
  form.show();
  return app.exec();
}
