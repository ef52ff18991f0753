#!/usr/bin/env bash
# The layer check against a made-up tree: each line below is a file, one line of it, and whether the check must
# refuse it there. A pattern that stops matching, or an allowed folder that stops being allowed, fails here.
# Usage: include_check_test.sh CHECK_SCRIPT
set -euo pipefail
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

# file | line | refused?
cases=(
  'util/a.h|#include <QWidget>|refused'
  'runtime/a.h|#include <QtWidgets/QLabel>|refused'
  'listing/a.cpp|#include <qpushbutton.h>|refused'
  'download/a.cpp|#include <QtWidgets>|refused'
  'net/a.h|#include <QMessageBox>|refused'
  'concurrency/a.h|#include <QApplication>|refused'
  'util/b.h|#include <QAction>|allowed'
  'util/c.h|#include <QGuiApplication>|allowed'
  'util/d.h|#include <QString>|allowed'
  'ui/a.h|#include <QMainWindow>|allowed'
  'app/a.cpp|#include <QDialog>|allowed'
  'platform/gui/a.h|#include <QWidget>|allowed'
  'tests/gui/a.cpp|#include <QApplication>|allowed'
  'app/b.cpp|  browser_->Evaluate("new XMLHttpRequest()");|refused'
  'app/c.cpp|  browser_->HasCookie(site, "sessionid", done);|refused'
  'runtime/b.h|  std::unique_ptr<devtools::BrowserProfile> profile_;|refused'
  'ui/b.cpp|  // as Runtime.evaluate does|refused'
  'tests/e2e/a.cpp|  Send("Network.getCookies");|refused'
  'bench/other/a.cpp|  Send("Page.enable");|refused'
  'download/b.cpp|  Send("Input.dispatchMouseEvent");|refused'
  'app/d.cpp|  Browser().Navigate(page.Address());|allowed'
  'app/e.cpp|  const Text sessionid = Session();|allowed'
  'platform/browser/a.cpp|  Send("Network.getCookies"); // "sessionid", devtools::Json|allowed'
  'tests/browser/a.cpp|  Expect("Runtime.evaluate", "XMLHttpRequest");|allowed'
  'tests/fake_service/a.cpp|  page += "new XMLHttpRequest()";|allowed'
  'tests/e2e/person_browser_e2e_test.cpp|  devtools::FindBrowserExecutable();|allowed'
  'runtime/c.h|#include "platform/browser/devtools_connection.h"|refused'
  'app/f.cpp|#include <nlohmann/json.hpp>|refused'
  'settings/a.cpp|#include <QSettings>|refused'
  'settings/b.h|#include <QtCore/QString>|refused'
  'settings/c.h|#include "QVariant"|refused'
  'settings/d.cpp|#include <qsettings.h>|refused'
  'settings/e.cpp|#include "settings/kept_settings.h"|allowed'
  'settings/f.cpp|#include <queue>|allowed'
  'export/a.cpp|#include <QString>|refused'
  'export/b.cpp|#include "ui/main_window.h"|refused'
  'export/c.cpp|#include "listing/post.h"|allowed'
  'app/g.cpp|#include <QSettings>|allowed'
  'runtime/d.h|#include <QString>|allowed'
  'record/a.h|#include <QWidget>|refused'
  'naming/a.cpp|#include <QtWidgets/QLineEdit>|refused'
  'download/c.cpp|#include "net/request_object_fetch.h"|refused'
  'listing/b.cpp|#include "net/win_http_session.h"|refused'
  'download/d.cpp|#include "net/response_fields.h"|refused'
  'ui/c.cpp|#include "net/fetch_more.h"|refused'
  'app/h.cpp|#include "net/f.h"|refused'
  'download/e.cpp|#include "net/fetch.h"|allowed'
  'listing/c.cpp|#include "net/fetch.h"|allowed'
  'net/a.cpp|#include "net/win_http_session.h"|allowed'
  'tests/net/a.cpp|#include "net/request_object_fetch.h"|allowed'
  'bench/net/a.cpp|#include "net/request_object_fetch.h"|allowed'
  'listing/e.cpp|#include "app/qt_program.h"|refused'
  'tests/core/a.cpp|#include <QCoreApplication>|refused'
  'tests/core/b.cpp|#include "ui/video_list_model.h"|refused'
  'tests/core/c.cpp|#include "app/core_bindings.h"|refused'
  'tests/core/d.cpp|#include "platform/browser/browser_page.h"|allowed'
  'tests/core/e.cpp|#include "runtime/event_loop.h"|allowed'
  'follow/a.cpp|#include <QTimer>|refused'
  'follow/b.cpp|#include "app/core_bindings.h"|refused'
  'follow/c.cpp|#include "platform/browser/browser_page.h"|refused'
  'follow/d.cpp|#include "download/download_all.h"|allowed'
  'tests/follow/a.cpp|#include <QCoreApplication>|refused'
  'tests/follow/b.cpp|#include "ui/follow_window.h"|refused'
  'tests/follow/c.cpp|#include "platform/browser/browser_page.h"|allowed'
  'cli/a.cpp|#include <QSettings>|refused'
  'cli/b.cpp|#include "app/settings_store.h"|refused'
  'cli/c.cpp|#include "platform/browser/browser_page.h"|allowed'
  'platform/ipc/a.cpp|#include <QLocalSocket>|refused'
  'tests/runtime/a.cpp|#include "app/core_bindings.h"|allowed'
  'listing/c.h|#include "ui/main_window.h"|refused'
  'download/f.cpp|#include "platform/browser/chromium_browser.h"|refused'
  'download/d.h|#include <ui/live_page.h>|refused'
  'listing/d.cpp|#include "runtime/page.h"|allowed'
  'download/g.cpp|#include "platform/http/http_session.h"|allowed'
  'app/i.cpp|#include "platform/browser/browser_page.h"|allowed'
  'tests/listing/a.cpp|#include "app/qt_program.h"|allowed'
)

for entry in "${cases[@]}"; do
  IFS='|' read -r file line _ <<<"$entry"
  mkdir -p "$tree/$(dirname "$file")"
  printf '%s\n' "$line" >>"$tree/$file"
done

failed=0
set +e
output=$("$check" "$tree" 2>&1)
status=$?
set -e
for entry in "${cases[@]}"; do
  IFS='|' read -r file line expected <<<"$entry"
  # Each file holds one line, so the check names it as file:1.
  if grep -qF -- ": $file:1:" <<<"$output"; then got=refused; else got=allowed; fi
  if [[ $got != "$expected" ]]; then
    echo "FAIL: $file: \"$line\" was $got, expected $expected"
    failed=1
  fi
done
if (( status != 1 )); then
  echo "FAIL: the check ended with $status on a tree with refused lines, expected 1"
  failed=1
fi

# A tree of allowed lines only passes.
clean=$(mktemp -d)
trap 'rm -rf "$tree" "$clean"' EXIT
mkdir -p "$clean/util" "$clean/ui"
printf '#include <QString>\n' >"$clean/util/a.h"
printf '#include <QWidget>\n' >"$clean/ui/a.h"
if ! clean_output=$("$check" "$clean" 2>&1); then
  echo "FAIL: a tree of allowed lines was refused: $clean_output"
  failed=1
fi

(( failed == 0 )) && echo "the layer check refuses and allows as its rules say (${#cases[@]} lines)"
exit $failed
