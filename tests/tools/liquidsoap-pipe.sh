#!/usr/bin/env bash
# A real client: Liquidsoap plays a 20 s file in real time through
#   pipe(process="tarvik-render --preset DANCE --extreme - -", replay_delay=1.0)
# into output.file, and what it recorded must match the renderer's file render of the same file
# once the start is lined up. Liquidsoap sends the pipe 16-bit samples that differ from the
# file's by up to one step, and the chain's limiters and clippers turn that into small
# differences of their own, so the match is measured as a residual, not as identity.
#   liquidsoap-pipe.sh TARVIK_RENDER
source "$(dirname "$0")/client-test-common.sh"
make_programme pcm_s16le

cat > station.liq <<LIQ
settings.init.allow_root.set(true)
settings.log.stdout.set(true)
settings.log.file.set(false)
settings.log.level.set(4)
settings.frame.audio.samplerate.set(48000)
s = once(single("$work/programme.wav"))
s = pipe(process="$render --preset DANCE --extreme - -", replay_delay=1.0, s)
output.file(%wav(stereo=true, samplesize=16), "$work/played.wav", fallible=true, on_stop=shutdown, s)
LIQ

SECONDS=0
if ! timeout 120 liquidsoap station.liq > liquidsoap.log 2>&1; then
    echo "FAIL: liquidsoap did not finish"; tail -30 liquidsoap.log; exit 1
fi
echo "liquidsoap ran for $SECONDS s"
if grep -Ei "broken pipe|exception" liquidsoap.log; then
    echo "FAIL: liquidsoap reported an error"; exit 1
fi
# With replay_delay one renderer runs the whole stream: started once, never restarted.
starts=$(grep -c "\[pipe_0:4\] Starting process" liquidsoap.log || true)
echo "liquidsoap started the renderer $starts time(s)"
[ "$starts" -eq 1 ] || { echo "FAIL: the renderer was started $starts times"; exit 1; }

"$render" --quiet --preset DANCE --extreme programme.wav reference.wav
/usr/bin/python3 "$here/stream_compare.py" reference.wav played.wav --max-residual-db -60
