#!/usr/bin/env bash
# The layers, as the build cannot enforce them. Three kinds of rule, each a pattern and the folders (or files)
# allowed to hold it, and patterns with the folders that must not hold them:
#  - system headers of the stand-in libraries are reachable from any folder: one is included only in the platform
#    folder that wraps it (or that folder's own tests);
#  - the core builds without Qt Widgets: a header of the QtWidgets module is included only by the windows, the
#    program, the widget platform layer, the tests and the benchmarks;
#  - the settings, the follow list and the list's export build without any Qt at all, so that a program without
#    windows (a command line) reads them: no Qt header in the settings folder, whose store the program supplies, nor
#    in follow/, nor in export/, which the window runs off its thread and a program without windows may run too;
#  - the browser's protocol and what the page-side scripts are made of stay in the browser layer: above it, the
#    browser is spoken of in the tool's own terms;
#  - the legacy HTTP clients are reached through net/fetch.h alone: their own headers are included only in net/,
#    by the tests and by the clients' benchmark.
#  - the listing, the downloads and the export include no header of the program (app/), the windows (ui/) or the browser layer:
#    they reach them through the ports under runtime/.
#  - the core's end-to-end tests (tests/core/, tests/follow/) run the core as a program without windows would: no Qt
#    header and no header of the program or the windows; nor has the command line (cli/), which is that program, or
#    the local socket between copies (platform/ipc/).
# Usage: include_check.sh SOURCE_DIR [QTWIDGETS_INCLUDE_DIR]
set -euo pipefail
cd "$1"
widgets_dir=${2:-/usr/include/x86_64-linux-gnu/qt6/QtWidgets}

# The QtWidgets module's headers, by the names its include folder gives them: <QWidget>, <qwidget.h>. A few of its
# lowercase names only forward to a header that moved to QtGui or QtCore (qaction.h); those belong to that module.
if [[ ! -d $widgets_dir ]]; then
  echo "no QtWidgets include folder at $widgets_dir: cannot tell its headers" >&2
  exit 2
fi
qt_dir=$(dirname "$widgets_dir")
widgets_names=$(comm -23 <(ls "$widgets_dir" | sort) <(ls "$qt_dir/QtGui" "$qt_dir/QtCore" 2>/dev/null | sort) |
                grep -E '^[A-Za-z][A-Za-z0-9_]*(\.h)?$' | sed 's/\./\\./g' | paste -sd'|')
[[ -n $widgets_names ]] || { echo "no headers found in $widgets_dir" >&2; exit 2; }

# The browser's protocol, by its words: its namespace here, its domains' commands and events (Network.getCookies,
# Page.enable), the request object page-side scripts are written with, and the session cookie's name.
protocol_domains='(Browser|DOM|Emulation|Fetch|Input|Log|Network|Page|Runtime|Storage|Target)'

# Where the protocol's words are allowed besides the browser layer and its own tests, each with why:
protocol_allowed=(
  platform/browser/
  tests/browser/
  tests/fake_service/  # the fake service's pages make their list requests as the service's own scripts do
  # Starts the system Chromium itself, as a person does, with the program the tool finds, to hold the tool's page
  # against a person's browser.
  tests/e2e/person_browser_e2e_test.cpp
  # Measures the browser's start itself: the process, on the very command line and profile rules the tool uses.
  bench/browser_start/
)
widgets_allowed=(
  app/ ui/ tests/ bench/
  platform/gui/  # the widget platform layer (the player control, the skin kit): a library of its own under ui/
)

# Any net/ header but net/fetch.h, spelt out letter by letter because the pattern language has no "except".
net_inner='"net/([^f"]|f[^e"]|fe[^t"]|fet[^c"]|fetc[^h"]|fetch[^."]|fetch\.[^h"]|fetch\.h[^"])'

# kind => pattern => allowed path prefixes
rules=(
  "platform header => #include[[:space:]]*[<\"]curl/ => platform/http/"
  "platform header => #include[[:space:]]*\"platform/http/curl_transfer\\.h\" => platform/http/"
  "platform header => #include[[:space:]]*[<\"](duktape|duk_config)\\.h => platform/script/"
  "platform header => #include[[:space:]]*[<\"]iconv\\.h => platform/charset/"
  "platform header => #include[[:space:]]*[<\"]sqlite3\\.h => platform/database/"
  "platform header => #include[[:space:]]*[<\"]unicode/ => platform/unicode/"
  # The download and end-to-end tests read the sidecars the program writes with a parser of their own.
  "platform header => #include[[:space:]]*[<\"]nlohmann/ => platform/browser/ tests/browser/ tests/download/ tests/e2e/"
  "platform header => #include[[:space:]]*\"platform/browser/devtools_ => platform/browser/ tests/browser/"
  "HTTP client header => #include[[:space:]]*$net_inner => net/ tests/ bench/net/"
  "Qt Widgets header => #include[[:space:]]*[<\"](QtWidgets([/>\"])|($widgets_names)[>\"]) => ${widgets_allowed[*]}"
  "browser protocol word => XMLHttpRequest|\"sessionid\"|devtools::|\\b$protocol_domains\\.([a-z]+[A-Z][A-Za-z]*|enable|disable|evaluate)\\b => ${protocol_allowed[*]}"
)

# kind => pattern => path prefixes where it is refused (everywhere else it is allowed)
refusals=(
  "Qt header => #include[[:space:]]*[<\"](Qt[A-Za-z]*/|Q[A-Z][A-Za-z]*[>\"]|q[a-z0-9_]+\\.h[>\"]) => settings/ follow/ export/ tests/core/ tests/follow/ cli/ platform/ipc/"
  "host header => #include[[:space:]]*[<\"](app|ui|platform/browser)/ => listing/ download/ naming/ record/ settings/ follow/ export/"
  "window header => #include[[:space:]]*[<\"](app|ui)/ => tests/core/ tests/follow/ cli/ platform/ipc/"
)

sources=$(find . \( -name '.git' -o -name 'build*' \) -prune -o -type f \
            \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) -print |
          sed 's|^\./||' | sort)
status=0
for rule in "${rules[@]}"; do
  kind=${rule%% => *}
  rest=${rule#* => }
  pattern=${rest%% => *}
  allowed=${rest#* => }
  while IFS= read -r hit; do
    [[ -n $hit ]] || continue
    file=${hit%%:*}
    ok=0
    for prefix in $allowed; do [[ $file == "$prefix"* ]] && ok=1; done
    if (( ! ok )); then
      echo "$kind outside its folders ($allowed): $hit"
      status=1
    fi
  done < <(xargs -r grep -nE "$pattern" /dev/null <<<"$sources" || true)
done
for rule in "${refusals[@]}"; do
  kind=${rule%% => *}
  rest=${rule#* => }
  pattern=${rest%% => *}
  refused=${rest#* => }
  while IFS= read -r hit; do
    [[ -n $hit ]] || continue
    file=${hit%%:*}
    for prefix in $refused; do
      if [[ $file == "$prefix"* ]]; then
        echo "$kind inside $prefix: $hit"
        status=1
      fi
    done
  done < <(xargs -r grep -nE "$pattern" /dev/null <<<"$sources" || true)
done
(( status == 0 )) && echo "every platform header, HTTP client header, Qt header and browser protocol word stays in its folders;" \
  "the listing and the downloads include no header of the program, the windows or the browser, and the core's own test none of Qt, the program or the windows"
exit $status
