// The list header's menu of columns: each can be hidden and shown again.
#pragma once

class QTableView;

namespace tavrimo {

// A right click on list's header opens a menu of its columns, each ticked while shown; the last column shown cannot
// be hidden.
void InstallColumnMenu(QTableView* list);

}  // namespace tavrimo
