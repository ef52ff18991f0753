// Keeping the main window's shape in the program's settings.
#include "app/window_memory.h"

#include <QHeaderView>
#include <QTableView>
#include <QVariantList>

#include "app/program_settings.h"
#include "runtime/video_list_view.h"
#include "ui/main_window.h"
#include "ui/window_placement.h"

namespace tavrimo {
namespace {

constexpr char kSizeKey[] = "mainWindow/size";
constexpr char kMaximizedKey[] = "mainWindow/maximized";
constexpr char kColumnWidthsKey[] = "mainWindow/columnWidths";
// Beyond any screen: a larger kept value is damage, not a choice.
constexpr int kLargestKept = 16384;

void Restore(MainWindow& window) {
  ProgramSettings settings;
  const QSize size = settings.value(QString::fromLatin1(kSizeKey)).toSize();
  if (size.isValid() && size.width() <= kLargestKept && size.height() <= kLargestKept) {
    ResizePlacedWindow(&window, size);
  }
  if (settings.value(QString::fromLatin1(kMaximizedKey)).toString() == QStringLiteral("true")) {
    window.setWindowState(window.windowState() | Qt::WindowMaximized);
  }
  const QVariantList widths = settings.value(QString::fromLatin1(kColumnWidthsKey)).toList();
  if (widths.size() != kColumnCount) return;
  QTableView* list = window.VideoListView();
  for (int column = 0; column < kColumnCount; ++column) {
    bool isNumber = false;
    const int width = widths[column].toInt(&isNumber);
    if (!isNumber || width < list->horizontalHeader()->minimumSectionSize() || width > kLargestKept) return;
  }
  for (int column = 0; column < kColumnCount; ++column) list->setColumnWidth(column, widths[column].toInt());
}

void Save(const MainWindow& window) {
  ProgramSettings settings;
  const bool maximized = window.isMaximized();
  // A maximised window keeps the size it goes back to.
  settings.setValue(QString::fromLatin1(kSizeKey), maximized ? window.normalGeometry().size() : window.size());
  settings.setValue(QString::fromLatin1(kMaximizedKey), maximized);
  QVariantList widths;
  for (int column = 0; column < kColumnCount; ++column) widths.append(window.ColumnWidthToKeep(column));
  settings.setValue(QString::fromLatin1(kColumnWidthsKey), widths);
}

}  // namespace

void KeepWindowBetweenRuns(MainWindow& window) {
  Restore(window);
  QObject::connect(&window, &MainWindow::Closed, &window, [&window] { Save(window); });
}

}  // namespace tavrimo
