// The header's column menu.
#include "ui/column_menu.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>

namespace tavrimo {

void InstallColumnMenu(QTableView* list) {
  QHeaderView* header = list->horizontalHeader();
  header->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(header, &QWidget::customContextMenuRequested, list, [list, header](const QPoint& at) {
    auto* menu = new QMenu(header);
    menu->setObjectName(QStringLiteral("列菜单"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const int columns = header->count();
    const int shown = columns - header->hiddenSectionCount();
    for (int column = 0; column < columns; ++column) {
      QAction* item = menu->addAction(list->model()->headerData(column, Qt::Horizontal).toString());
      item->setCheckable(true);
      item->setChecked(!header->isSectionHidden(column));
      item->setEnabled(header->isSectionHidden(column) || shown > 1);
      QObject::connect(item, &QAction::toggled, list, [list, column](bool on) { list->setColumnHidden(column, !on); });
    }
    menu->popup(header->mapToGlobal(at));
  });
}

}  // namespace tavrimo
