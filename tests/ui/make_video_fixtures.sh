#!/bin/sh
# Theora clips for the widget tests, made by ffmpeg: a solid red and a solid
# grey clip of 64 x 48 pixels, six frames at 30 per second, without sound.
# Usage: make_video_fixtures.sh <folder>
set -e
out=$1
mkdir -p "$out"
for clip in red:0xFF0000 grey:0x808080; do
  name=${clip%%:*}
  colour=${clip#*:}
  ffmpeg -v error -nostdin -y -f lavfi -i "color=c=$colour:s=64x48:r=30:d=0.2" -c:v libtheora -q:v 10 \
    -pix_fmt yuv420p "$out/$name.ogv"
done
touch "$out/stamp"
