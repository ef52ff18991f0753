// Keeping the main window's shape in the program's settings.
#include "app/window_memory.h"

#include <QHeaderView>
#include <QTableView>
#include <QVariantList>

#include "app/program_settings.h"
#include "runtime/video_list_view.h"
#include "ui/main_window.h"
#include "ui/video_list_model.h"
#include "ui/window_placement.h"

namespace tavrimo {
namespace {

constexpr char kSizeKey[] = "mainWindow/size";
constexpr char kMaximizedKey[] = "mainWindow/maximized";
constexpr char kColumnWidthsKey[] = "mainWindow/columnWidths";
// The post's columns after the designed four are kept apart, so that the designed four's kept widths read as before.
constexpr char kPostColumnWidthsKey[] = "mainWindow/postColumnWidths";
constexpr char kHiddenColumnsKey[] = "mainWindow/hiddenColumns";
// Beyond any screen: a larger kept value is damage, not a choice.
constexpr int kLargestKept = 16384;

// The post's columns' widths and every column's hidden state; unusable values leave the design's.
void RestoreColumns(MainWindow& window, const ProgramSettings& settings) {
  QTableView* list = window.VideoListView();
  const QVariantList widths = settings.value(QString::fromLatin1(kPostColumnWidthsKey)).toList();
  bool usable = widths.size() == kPostColumnCount;
  for (const QVariant& value : widths) {
    bool isNumber = false;
    const int width = value.toInt(&isNumber);
    usable = usable && isNumber && width >= list->horizontalHeader()->minimumSectionSize() && width <= kLargestKept;
  }
  for (int k = 0; usable && k < kPostColumnCount; ++k) list->setColumnWidth(kFirstPostColumn + k, widths[k].toInt());
  std::vector<int> hidden;
  for (const QVariant& value : settings.value(QString::fromLatin1(kHiddenColumnsKey)).toList()) {
    bool isNumber = false;
    const int column = value.toInt(&isNumber);
    if (!isNumber || column < 0 || column >= kListColumnCount) return;
    hidden.push_back(column);
  }
  if (static_cast<int>(hidden.size()) >= kListColumnCount) return;  // a list with no column shown is damage
  for (int column : hidden) list->setColumnHidden(column, true);
}

void Restore(MainWindow& window) {
  ProgramSettings settings;
  const QSize size = settings.value(QString::fromLatin1(kSizeKey)).toSize();
  if (size.isValid() && size.width() <= kLargestKept && size.height() <= kLargestKept) {
    ResizePlacedWindow(&window, size);
  }
  if (settings.value(QString::fromLatin1(kMaximizedKey)).toString() == QStringLiteral("true")) {
    window.setWindowState(window.windowState() | Qt::WindowMaximized);
  }
  RestoreColumns(window, settings);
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
  // A hidden column's width reads 0, which is no width to come back to: it is kept at the header's default.
  const auto keptWidth = [&window](int column) {
    const QTableView* list = window.VideoListView();
    return list->isColumnHidden(column) ? list->horizontalHeader()->defaultSectionSize()
                                        : window.ColumnWidthToKeep(column);
  };
  for (int column = 0; column < kColumnCount; ++column) widths.append(keptWidth(column));
  settings.setValue(QString::fromLatin1(kColumnWidthsKey), widths);
  QVariantList postWidths;
  QVariantList hidden;
  const QTableView* list = window.VideoListView();
  for (int k = 0; k < kPostColumnCount; ++k) postWidths.append(keptWidth(kFirstPostColumn + k));
  for (int column = 0; column < kListColumnCount; ++column) {
    if (list->isColumnHidden(column)) hidden.append(column);
  }
  settings.setValue(QString::fromLatin1(kPostColumnWidthsKey), postWidths);
  settings.setValue(QString::fromLatin1(kHiddenColumnsKey), hidden);
}

}  // namespace

void KeepWindowBetweenRuns(MainWindow& window) {
  Restore(window);
  // The window is also the connection's context, so the connection ends with it and the captured
  // reference is not used afterwards.
  QObject::connect(&window, &MainWindow::Closed, &window, [&window] { Save(window); });
}

}  // namespace tavrimo
