#!/usr/bin/env bash
# Makes the play test's game data: make_play_data.sh SOURCE OUT.
# SOURCE holds the text files (data/game, data/scenes, data/brushes,
# data/scripts); the pictures are drawn here with ImageMagick, and everything
# is packed with zip as OUT/data.pak. OUT/missing_picture.pak is the same
# archive without the start room's atlas.
#
# Rooms (blue, green): a 768 x 1024 background of one colour and a 512 x 256
# atlas whose regions the scene files cut out: the door button (orange,
# 0,0-200,100), the badge (yellow, 200,0-264,64), the key (magenta,
# 200,64-264,128), the lock (white, 264,0-392,128) and the camera bar (red,
# 0,128-200,188), which the overlay uses.
set -euo pipefail
source=$1
out=$2
export MAGICK_THREAD_LIMIT=1
rm -rf "$out/tree"
mkdir -p "$out/tree/data/graphics"
cp -r "$source/data/game" "$source/data/scenes" "$source/data/brushes" "$source/data/scripts" "$out/tree/data/"
graphics=$out/tree/data/graphics

convert -size 768x1024 xc:'#0000ff' -quality 95 "$graphics/scene_blue_background.jpg"
convert -size 768x1024 xc:'#00ff00' -quality 95 "$graphics/scene_green_background.jpg"
convert -size 512x256 xc:black \
  -fill '#ff8000' -draw 'rectangle 0,0 199,99' \
  -fill '#ffff00' -draw 'rectangle 200,0 263,63' \
  -fill '#ff00ff' -draw 'rectangle 200,64 263,127' \
  -fill '#ffffff' -draw 'rectangle 264,0 391,127' \
  -fill '#ff0000' -draw 'rectangle 0,128 199,187' \
  -type truecolor BMP3:"$graphics/scene_blue_atlas1.bmp"
cp "$graphics/scene_blue_atlas1.bmp" "$graphics/scene_green_atlas1.bmp"
cp "$graphics/scene_blue_atlas1.bmp" "$graphics/scene_hud_atlas1.bmp"

# Fixed times and sorted names: the same inputs give the same archive.
find "$out/tree" -exec touch -d '2020-01-01 00:00:00' {} +
rm -f "$out/data.pak" "$out/missing_picture.pak"
(cd "$out/tree" && find data -type f | LC_ALL=C sort | zip -X -q -@ "$out/data.pak")
cp "$out/data.pak" "$out/missing_picture.pak"
zip -q -d "$out/missing_picture.pak" data/graphics/scene_blue_atlas1.bmp
