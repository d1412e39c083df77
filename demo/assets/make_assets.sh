#!/usr/bin/env bash
# Re-makes the demo media in this folder with Debian's ffmpeg and ImageMagick
# (apt-get install ffmpeg imagemagick). The files are committed; the build only embeds them.
#
# Each file must come out at an exact byte size: it is encoded below that size and then padded,
# a JPEG with a comment segment after its JFIF header, an MP4 with a trailing `free` box.
set -euo pipefail
cd "$(dirname "$0")"

FFMPEG=${FFMPEG:-ffmpeg}
CONVERT=${CONVERT:-/usr/bin/convert}
IDENTIFY=${IDENTIFY:-/usr/bin/identify}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

size_of() { stat -c %s "$1"; }

# Big-endian 16-bit and 32-bit numbers as bytes.
be16() { printf "\\x$(printf %02x $(($1 >> 8 & 255)))\\x$(printf %02x $(($1 & 255)))"; }
be32() { be16 $(($1 >> 16 & 65535)); be16 $(($1 & 65535)); }

# pad_jpeg <in> <out> <size>: comment segments (at most 65533 payload bytes each) after SOI + APP0.
pad_jpeg() {
    local in=$1 out=$2 want=$3 have missing chunk
    have=$(size_of "$in")
    missing=$((want - have))
    if ((missing < 4)); then
        echo "$in: $have bytes leaves no room for a comment to reach $want" >&2
        return 1
    fi
    head -c 20 "$in" >"$out"
    while ((missing > 0)); do
        chunk=$((missing - 4))
        ((chunk > 65533)) && chunk=65533
        # never leave a remainder too small for one more segment
        if ((missing - chunk - 4 > 0 && missing - chunk - 4 < 4)); then chunk=$((chunk - 4)); fi
        printf '\xff\xfe' >>"$out"
        be16 $((chunk + 2)) >>"$out"
        head -c "$chunk" /dev/zero | tr '\0' ' ' >>"$out"
        missing=$((missing - chunk - 4))
    done
    tail -c +21 "$in" >>"$out"
    [[ $(size_of "$out") == "$want" ]]
}

# pad_mp4 <in> <out> <size>: a trailing top-level `free` box.
pad_mp4() {
    local in=$1 out=$2 want=$3 missing
    missing=$((want - $(size_of "$in")))
    if ((missing < 8)); then
        echo "$in: too large for $want bytes" >&2
        return 1
    fi
    cp "$in" "$out"
    be32 "$missing" >>"$out"
    printf 'free' >>"$out"
    head -c $((missing - 8)) /dev/zero >>"$out"
    [[ $(size_of "$out") == "$want" ]]
}

# The six story pictures, 540 x 960, of fixed sizes: a colour field with a big number, grained so
# that it looks like a photograph, at the best quality that still fits. The media layer carries them
# with the demo world's other pictures (transfer/assets).
story_sizes=(59800 84689 95781 57947 57467 39632)
story_colors=("#1f4e79-#8ec5fc" "#7b2ff7-#f107a3" "#0b8457-#d4fc79" "#f83600-#f9d423" "#232526-#7f8c8d" "#355c7d-#c06c84")
for i in 1 2 3 4 5 6; do
    want=${story_sizes[$((i - 1))]}
    "$CONVERT" -size 540x960 "gradient:${story_colors[$((i - 1))]}" -attenuate 0.6 +noise Gaussian \
        -gravity center -fill white -pointsize 360 -annotate 0 "$i" "$work/story$i.png"
    done_ok=0
    for q in 95 90 85 80 75 70 65 60 55 50 45 40 35 30 25 20 15 10; do
        "$CONVERT" "$work/story$i.png" -strip -sampling-factor 4:2:0 -quality "$q" "$work/story$i.jpg"
        if (($(size_of "$work/story$i.jpg") + 4 <= want)); then done_ok=1; break; fi
    done
    ((done_ok)) || { echo "story $i does not fit $want bytes" >&2; exit 1; }
    pad_jpeg "$work/story$i.jpg" "../../transfer/assets/story$i.jpg" "$want"
done

# The two demo videos, 5 s each, H.264 without sound: a wide clip and a round (square) clip.
make_mp4() {
    local out=$1 size=$2 want=$3 source=$4 rate
    for rate in 160 140 120 100 80 60 40; do
        "$FFMPEG" -v error -y -f lavfi -i "$source" -t 5 -r 25 -c:v libx264 -preset medium \
            -b:v ${rate}k -maxrate ${rate}k -bufsize $((rate * 2))k -pix_fmt yuv420p -an \
            -fflags +bitexact -flags +bitexact -map_metadata -1 "$work/$out"
        if (($(size_of "$work/$out") + 8 <= want)); then
            pad_mp4 "$work/$out" "$out" "$want"
            return 0
        fi
    done
    echo "$out does not fit $want bytes" >&2
    return 1
}
make_mp4 encore.mp4 540x720 111520 "testsrc2=s=540x720:r=25"
make_mp4 circle.mp4 384x384 155042 "mandelbrot=s=384x384:r=25"

"$IDENTIFY" story*.jpg
ls -l story*.jpg encore.mp4 circle.mp4
