// Entry point: a placeholder main window until the application shell lands.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QMainWindow window;
  window.setWindowTitle("TavrimoV1.0");
  window.setGeometry(50, 50, 611, 372);
  window.show();
  return application.exec() == 0 ? 0 : 0;
}
