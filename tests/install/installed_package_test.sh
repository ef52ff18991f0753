#!/usr/bin/env bash
# Packs the built program with cpack, unpacks the .deb into a temporary root with dpkg-deb -x, makes the program's
# folder read-only and runs the unpacked program headless against the local fake service, driven through its own
# windows to "全部下载". Passes when the package names its runtime packages, the program exits 0, every video lands
# in the videos folder under a temporary HOME, the skin kit was loaded from the per-user data folder and the About
# window names the videos folder.
# Usage: installed_package_test.sh DRIVER_LIBRARY FAKE_SERVICE_PROGRAM BUILD_DIR   (KEEP_WORK=1 keeps the temporary
# folder for a look)
set -euo pipefail
driver=$1 fake=$2 build=$3
demo_rows=5            # the fake service's demo user
demo_media_bytes=40000 # the size fake_video_service gives the demo user's videos

failures=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}

work=$(mktemp -d)
fake_pid=
cleanup() {
  [[ -n "$fake_pid" ]] && kill "$fake_pid" 2>/dev/null && wait "$fake_pid" 2>/dev/null
  chmod -R u+w "$work" 2>/dev/null || true
  [[ -n "${KEEP_WORK:-}" ]] && echo "kept $work" && return; rm -rf "$work"
}
trap cleanup EXIT

# The package, from the already built tree.
(cd "$build" && cpack -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/pkg/tavrimo_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
echo "Recommends: $(dpkg-deb -f "$deb" Recommends)"
for needed in chromium libqt6multimedia6 libcurl4 libduktape207 libicu72 \
              gstreamer1.0-libav libc6; do
  check "Depends names $needed" grep -q -E "(^|, )$needed( |,|$)" <<<"$depends"
done
check "Recommends the colour emoji font" grep -q fonts-noto-color-emoji <<<"$(dpkg-deb -f "$deb" Recommends)"

root=$work/root
dpkg-deb -x "$deb" "$root"
bin=$root/usr/bin
check "program installed in usr/bin" test -x "$bin/tavrimo"
check "menu entry installed" test -f "$root/usr/share/applications/tavrimo.desktop"
if command -v desktop-file-validate >/dev/null; then
  check "menu entry is valid" desktop-file-validate "$root/usr/share/applications/tavrimo.desktop"
fi
check "scalable icon installed" test -f "$root/usr/share/icons/hicolor/scalable/apps/tavrimo.svg"
check "48x48 icon installed" test -f "$root/usr/share/icons/hicolor/48x48/apps/tavrimo.png"
check "menu entry names both languages" grep -q -E '^Name\[zh_CN\]=.*视频' "$root/usr/share/applications/tavrimo.desktop"

# The fake service, on a free port of 127.0.0.1; its first lines give the links.
"$fake" --port 0 >"$work/fake.out" 2>&1 &
fake_pid=$!
for _ in $(seq 1 200); do
  grep -q '^2018 short link:' "$work/fake.out" && break
  kill -0 "$fake_pid" 2>/dev/null || break
  sleep 0.05
done
link=$(sed -n 's/^2018 short link: *//p' "$work/fake.out")
[[ -n "$link" ]] || { echo "the fake service did not start"; cat "$work/fake.out"; exit 1; }

home=$work/home
mkdir -p "$home"
chmod -R a-w "$bin"
day_before=$(date +%Y%m%d)
run=(env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_VIDEOS_DIR HOME="$home"
     QT_QPA_PLATFORM=offscreen
     LD_PRELOAD="$driver" TAVRIMO_DRIVER_LINK="$link" TAVRIMO_DRIVER_ROWS=$demo_rows
     TAVRIMO_DRIVER_REPORT="$work/report" "$bin/tavrimo")
status=0
if [[ $(id -u) -eq 0 ]]; then
  # Permission bits do not stop root: a read-only bind mount in a private mount namespace does.
  unshare --mount --propagation private -- sh -c 'mount --bind -o ro "$1" "$1" && shift && exec "$@"' \
    sh "$bin" "${run[@]}" >"$work/program.log" 2>&1 || status=$?
else
  "${run[@]}" >"$work/program.log" 2>&1 || status=$?
fi
day_after=$(date +%Y%m%d)
echo "--- what the driver saw"; cat "$work/report" || true; echo "---"

report() { sed -n "s/^$1=//p" "$work/report" 2>/dev/null | head -n 1; }
check "program exits 0 (was $status)" test "$status" -eq 0
check "driver reached the end" test -z "$(report gave-up-at-stage)"
check "listing shows $demo_rows rows" test "$(report rows)" = "$demo_rows"
expected_statuses=$(printf '下载成功!,%.0s' $(seq 1 $demo_rows)); expected_statuses=${expected_statuses%,}
check "every row saved" test "$(report statuses)" = "$expected_statuses"
check "closing box counts $demo_rows videos" test "$(report done-box)" = "下载完成,一共下载了${demo_rows}个视频."

data=$home/.local/share/tavrimo
check "skin kit loaded from the data folder" test "$(report skin-kit)" = "$data/SkinH_EL.dll"
check "skin kit file in the data folder" test -f "$data/SkinH_EL.dll"
check "skin given to the kit once" test "$(report skin-attach-count)" = "1"
videos=$home/Videos/Tavrimo
check "About tells the videos folder" grep -q -F "$videos/" <<<"$(report about-tooltip)"

day=$(ls "$videos" 2>/dev/null || true)
check "one day folder named by the date" test "$day" = "$day_before" -o "$day" = "$day_after"
mapfile -t saved < <(cd "$videos/$day" 2>/dev/null && ls)
check "$demo_rows videos saved" test "${#saved[@]}" -eq "$demo_rows"
# The second video's title is the page's own, which the program replaces by the blank-title name.
for title in "周末去海边看日落🌅 #旅行" "抖音-原创音乐短视频社区标题为空白,请自己手动修改标题1" "家常红烧肉的做法，简单又好吃😋" "猫咪的一天 🐱" \
             "城市夜景延时摄影"; do
  check "saved whole: $title.mp4" test "$(stat -c %s "$videos/$day/$title.mp4" 2>/dev/null)" = "$demo_media_bytes"
done
check "nothing written next to the program" test "$(ls -A "$bin")" = "tavrimo"

if [[ $failures -ne 0 ]]; then
  echo "--- program output (last lines)"; tail -n 40 "$work/program.log"
  echo "$failures checks failed"
  exit 1
fi
echo "all checks passed"
