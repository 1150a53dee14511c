#!/bin/sh
# Makes the built-in pointer picture from its pixel drawing (ImageMagick):
# 16 x 23, 8-bit RGBA, no metadata. The build embeds arrow.png as it is.
cd "$(dirname "$0")" && convert arrow.xpm -strip -define png:color-type=6 -define png:bit-depth=8 arrow.png
