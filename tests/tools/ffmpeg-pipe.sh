#!/usr/bin/env bash
# ffmpeg on both sides of the renderer, as a station's encoder chain runs it: ffmpeg decodes a
# file to a WAV stream on a pipe, tarvik-render processes it as it comes, and a second ffmpeg
# encodes what comes out to MP3, and (a second pipeline) to a lossless file that must match the
# renderer's file render of the same audio.
#   ffmpeg-pipe.sh TARVIK_RENDER
source "$(dirname "$0")/client-test-common.sh"
make_programme pcm_s24le
ff=(ffmpeg -hide_banner -nostdin -loglevel error -y)
frames=$((20 * 48000))

# To MP3: every stage of the pipeline exits 0 and the MP3 decodes to the programme's length.
"${ff[@]}" -i programme.wav -f wav - | "$render" --quiet --preset DANCE --extreme - - \
    | "${ff[@]}" -f wav -i - -c:a libmp3lame -b:a 192k out.mp3
status=("${PIPESTATUS[@]}")
echo "mp3 pipeline exit codes: ${status[*]}"
[ "${status[*]}" = "0 0 0" ] || { echo "FAIL: a stage of the MP3 pipeline failed"; exit 1; }
decoded=$(( $("${ff[@]}" -i out.mp3 -f s16le -ac 2 -ar 48000 - | wc -c) / 4 ))
echo "mp3 decodes to $decoded samples per channel, the programme has $frames"
[ "$decoded" -eq "$frames" ] || { echo "FAIL: the MP3 is not the programme's length"; exit 1; }

# Lossless: 24-bit in (ffmpeg writes WAVE_FORMAT_EXTENSIBLE with unknown sizes), 32-bit float
# out, against the file render in float: the same samples.
"${ff[@]}" -i programme.wav -c:a pcm_s24le -f wav - | "$render" --quiet --float --preset DANCE --extreme - - \
    | "${ff[@]}" -f wav -i - -c:a pcm_f32le played.wav
status=("${PIPESTATUS[@]}")
[ "${status[*]}" = "0 0 0" ] || { echo "FAIL: a stage of the lossless pipeline failed: ${status[*]}"; exit 1; }
"$render" --quiet --float --preset DANCE --extreme programme.wav reference.wav
/usr/bin/python3 "$here/stream_compare.py" reference.wav played.wav --max-residual-db -140 --max-lag 0
