// Tovarel: the one window in which SID tunes become AdLib tracker patterns.
#include <QApplication>

#include "app/form1.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  tovarel::window::TForm1 form;
  tovarel::window::Form1 = &form;
  form.show();
  return app.exec();
}
