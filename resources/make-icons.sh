#!/usr/bin/env bash
# Draws the program's own pictures with ImageMagick 6; run it again after changing a colour or a shape.
# The application icon: a film strip of three gold frames on a dark tile, at every size of the freedesktop icon
# theme's hicolor folders that desktops ask for. The drop-down mark: a framed square
# holding a downward triangle, 19 x 19 and twice that for high-density screens.
set -euo pipefail
cd "$(dirname "$0")/icons"
convert=${CONVERT:-/usr/bin/convert-im6.q16}
gold='#d4a437'
dark='#23201a'
light='#f3d98b'

"$convert" -size 256x256 xc:none \
    -fill "$dark" -stroke "$gold" -strokewidth 8 -draw 'roundrectangle 12,12 243,243 36,36' \
    -fill "$gold" -stroke none -draw 'rectangle 36,70 219,186' \
    -fill "$dark" \
    -draw 'rectangle 48,86 95,170' -draw 'rectangle 104,86 151,170' -draw 'rectangle 160,86 207,170' \
    -draw 'rectangle 44,74 54,82' -draw 'rectangle 72,74 82,82' -draw 'rectangle 100,74 110,82' \
    -draw 'rectangle 128,74 138,82' -draw 'rectangle 156,74 166,82' -draw 'rectangle 184,74 194,82' \
    -draw 'rectangle 44,174 54,182' -draw 'rectangle 72,174 82,182' -draw 'rectangle 100,174 110,182' \
    -draw 'rectangle 128,174 138,182' -draw 'rectangle 156,174 166,182' -draw 'rectangle 184,174 194,182' \
    -fill "$light" -draw 'polygon 112,100 112,156 144,128' \
    -define png:exclude-chunks=date,time PNG32:framesmith-256.png
for size in 128 64 48 32 24 22 16; do
    "$convert" framesmith-256.png -filter Lanczos -resize "${size}x${size}" \
        -define png:exclude-chunks=date,time "PNG32:framesmith-${size}.png"
done

drop_down_mark() { # size, stroke width, then the triangle's corners
    local size=$1 stroke=$2 corners=$3 last=$(($1 - 1))
    "$convert" -size "${size}x${size}" xc:none \
        -fill "$dark" -stroke "$gold" -strokewidth "$stroke" -draw "rectangle 0,0 $last,$last" \
        -fill "$gold" -stroke none -draw "polygon $corners" \
        -define png:exclude-chunks=date,time "PNG32:$4"
}
drop_down_mark 19 1 '4,7 14,7 9,13' dropdown.png
drop_down_mark 38 2 '8,14 29,14 18.5,26' dropdown@2x.png
