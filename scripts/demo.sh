#!/usr/bin/env bash
# Offline demo: starts the local fake of the video service and the tool, and prints a link for each generation of
# homepage to paste.
# Everything stays on 127.0.0.1; downloads go to build/app/<yyyyMMdd>/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
cmake --preset default >/dev/null
cmake --build build --target tavrimo fake_video_service -j"$(nproc)" -- --no-print-directory >/dev/null
mkdir -p build/demo
sample=build/demo/sample.mp4
if [[ ! -s $sample ]]; then
  ffmpeg -loglevel error -y -f lavfi -i testsrc=duration=4:size=320x240:rate=15 \
    -f lavfi -i sine=frequency=440:duration=4 -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest "$sample"
fi
build/tests/fake_service/fake_video_service --media "$sample" >build/demo/service.txt &
service=$!
trap 'kill $service 2>/dev/null || true' EXIT
for _ in $(seq 100); do grep -q 'short link' build/demo/service.txt 2>/dev/null && break; sleep 0.1; done
cat build/demo/service.txt
echo
echo "Paste one link (each generation of homepage has a short link and a homepage link) into the"
echo "edit box and press 开始获取. The 2018 homepage lists 5 videos, the 2020 one 30 posts in two pages,"
echo "today's 41 posts in three pages (image posts among them); \"today, verification first\" shows a check first;"
echo "\"today, login wall\" lists 18 posts for a visitor, then asks to sign in: click the dark overlay in the"
echo "请登录后继续 window (it stands for scanning the QR code) and the whole homepage is listed."
echo "Right-click the list for preview and download."

build/app/tavrimo
