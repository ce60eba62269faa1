#!/usr/bin/env bash
# Runs the plug-ins in the Linux clients our users have, each on the same programme with preset 6
# (DANCE) and EXTREME on, and compares every output with tarvik-render's render of the same file,
# sample for sample after the plug-in's 8 ms latency (these clients do not compensate it).
# Usage: clients.sh LV2_BUNDLE LADSPA_DIR TARVIK_RENDER AUDIO_COMPARE
set -uo pipefail
bundle=$1 ladspa_dir=$2 render=$3 compare=$4
uri="https://korvane.example/plugins/tarvik"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lv2" "$work/home"
cp -r "$bundle" "$work/lv2/tarvik.lv2" # the build's bundle name has spaces
export LV2_PATH="$work/lv2" LADSPA_PATH="$ladspa_dir" HOME="$work/home" GST_REGISTRY="$work/gst-registry.bin"

failures=0
run_case() { # NAME RATE COMMAND... (the command writes $work/out.wav from $work/in-RATE.wav)
    local name=$1 rate=$2
    shift 2
    rm -f "$work/out.wav"
    if ! timeout 120 "$@" > "$work/client.log" 2>&1; then
        echo "FAIL $name: the client failed"
        tail -5 "$work/client.log"
        failures=$((failures + 1))
        return
    fi
    local lag=$(( (rate * 8 + 500) / 1000 ))
    local result
    result=$("$compare" "$work/ref-$rate.wav" "$work/out.wav" --lag "$lag" --tolerance-db "${tolerance:--120}" --min-seconds 4)
    local status=$?
    echo "$name: $result"
    [ $status -eq 0 ] || failures=$((failures + 1))
}

# Six seconds of programme: pink noise and a swelling low tone, 32-bit float.
for rate in 48000 44100; do
    sox -n -r $rate -c 2 -b 32 -e floating-point "$work/in-$rate.wav" synth 6 pinknoise synth 6 sine mix 110 vol 0.5 tremolo 3 60
    "$render" --preset DANCE --extreme --float --quiet "$work/in-$rate.wav" "$work/ref-$rate.wav" || { echo "FAIL: tarvik-render"; exit 1; }
done

in48="$work/in-48000.wav" in44="$work/in-44100.wav" out="$work/out.wav"
run_case "lv2apply (LV2), 48 kHz" 48000 lv2apply -i "$in48" -o "$out" -c preset 6 -c extreme 1 "$uri"
run_case "lv2apply (LV2), 44.1 kHz" 44100 lv2apply -i "$in44" -o "$out" -c preset 6 -c extreme 1 "$uri"
run_case "ffmpeg lv2 filter" 48000 ffmpeg -nostdin -hide_banner -loglevel error -y -i "$in48" \
    -af "lv2=p=https\\\\://korvane.example/plugins/tarvik:c=preset=6|extreme=1" -c:a pcm_f32le "$out"
run_case "ffmpeg ladspa filter" 48000 ffmpeg -nostdin -hide_banner -loglevel error -y -i "$in48" \
    -af "ladspa=f=tarvik:p=tarvik:c=c1=6|c3=1" -c:a pcm_f32le "$out"
run_case "GStreamer lv2 element" 48000 gst-launch-1.0 -q filesrc location="$in48" ! wavparse ! audioconvert \
    ! korvane-example-plugins-tarvik preset=DANCE extreme=true enabled=true \
    ! audioconvert ! audio/x-raw,format=F32LE ! wavenc ! filesink location="$out"
# sox carries samples as 32-bit integers between effects: float rounding far below -120 dBFS.
tolerance=-120 run_case "sox ladspa effect" 48000 sox "$in48" -e floating-point -b 32 "$out" ladspa tarvik tarvik 0 6 0 1

# Liquidsoap reaches the plug-in through ffmpeg's lv2 filter; it writes 16-bit WAV here.
cat > "$work/tarvik.liq" <<LIQ
settings.init.allow_root.set(true)
settings.frame.audio.samplerate.set(48000)
def tarvik(s) =
  def mkfilter(graph) =
    a = ffmpeg.filter.audio.input(graph, ffmpeg.raw.encode.audio(%ffmpeg(%audio.raw), s))
    a = ffmpeg.filter.lv2(graph, plugin="https\\\\://korvane.example/plugins/tarvik", controls="preset=6|extreme=1", [a], [])
    ffmpeg.raw.decode.audio(ffmpeg.filter.audio.output(graph, a))
  end
  ffmpeg.filter.create(mkfilter)
end
out = tarvik(once(single("$in48")))
clock.assign_new(sync="none", [out])
output.file(%wav(stereo, samplerate=48000), "$out", fallible=true, on_stop=shutdown, out)
LIQ
tolerance=-84 run_case "Liquidsoap (ffmpeg.filter.lv2), 16-bit output" 48000 liquidsoap "$work/tarvik.liq"

if [ $failures -ne 0 ]; then
    echo "FAIL: $failures client(s) did not match the render"
    exit 1
fi
echo "every client matches tarvik-render"
