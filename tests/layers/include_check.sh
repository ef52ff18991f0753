#!/usr/bin/env bash
# The layers, as the build cannot enforce them: system headers of the stand-in libraries are reachable from any
# folder, so this check fails when one is included outside the platform folder that wraps it (or that folder's own
# tests). Usage: include_check.sh SOURCE_DIR
set -euo pipefail
cd "$1"
# header pattern => folders allowed to include it, as path prefixes
rules=(
  '#include[[:space:]]*[<"]curl/ => platform/http/'
  '#include[[:space:]]*"platform/http/curl_transfer\.h" => platform/http/'
  '#include[[:space:]]*[<"](duktape|duk_config)\.h => platform/script/'
  '#include[[:space:]]*[<"]iconv\.h => platform/charset/'
  '#include[[:space:]]*[<"]sqlite3\.h => platform/database/'
  '#include[[:space:]]*[<"]unicode/ => platform/unicode/'
  '#include[[:space:]]*[<"]nlohmann/ => platform/browser/ tests/browser/'
  '#include[[:space:]]*"platform/browser/devtools_ => platform/browser/ tests/browser/'
)
status=0
for rule in "${rules[@]}"; do
  pattern=${rule%% => *}
  allowed=${rule#* => }
  while IFS= read -r hit; do
    file=${hit%%:*}
    ok=0
    for prefix in $allowed; do [[ $file == "$prefix"* ]] && ok=1; done
    if (( ! ok )); then
      echo "outside its platform folder ($allowed): $hit"
      status=1
    fi
  done < <(find . \( -name '.git' -o -name 'build*' \) -prune -o -type f \
             \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) -print |
           sed 's|^\./||' | xargs -r grep -nE "$pattern" /dev/null || true)
done
(( status == 0 )) && echo "every platform header stays in its platform folder"
exit $status
