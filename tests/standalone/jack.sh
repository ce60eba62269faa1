#!/usr/bin/env bash
# Starts a JACK server with the dummy backend (no sound card needed), runs the standalone app on a
# virtual display, and checks that it joins the server as the client "KORVANE Tarvik" with two
# inputs and two outputs, and that a tone played into its inputs comes out processed on a fresh
# start (the input is not muted by default). Usage: jack.sh APP
set -uo pipefail
app=$1
export JACK_DEFAULT_SERVER="tarvik-test-$$"
export JACK_NO_AUDIO_RESERVATION=1
home=$(mktemp -d)
# JACK keeps a machine-wide registry of servers in shared memory; servers that were killed stay in
# it, and after a few of them no new one may start ("Too many servers already active"). With no
# JACK server running, whatever is registered is stale.
if ! pgrep -x jackd > /dev/null && ! pgrep -x jackdbus > /dev/null; then
    rm -rf /dev/shm/jack-shm-registry /dev/shm/jack_db-* /dev/shm/jack_sem.* /dev/shm/jack-[0-9]* 2> /dev/null || true
fi
jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 > "$home/jackd.log" 2>&1 &
jackd_pid=$!
# The app looks for a server once, when it opens its audio device: wait until the server answers.
for _ in $(seq 1 40); do
    jack_lsp > /dev/null 2>&1 && break
    sleep 0.25
done
HOME="$home" timeout --signal=KILL 20 xvfb-run -a "$app" > "$home/app.log" 2>&1 &
app_pid=$!
trap 'kill "$app_pid" "$jackd_pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$home"' EXIT

expected="KORVANE Tarvik:in_1 KORVANE Tarvik:in_2 KORVANE Tarvik:out_1 KORVANE Tarvik:out_2"
for _ in $(seq 1 30); do
    ports=$(jack_lsp 2>/dev/null | grep '^KORVANE Tarvik:' | tr '\n' ' ' | sed 's/ $//')
    [ "$ports" = "$expected" ] && break
    sleep 0.5
done
if [ "$ports" != "$expected" ]; then
    echo "FAIL: expected JACK ports '$expected', found '${ports:-none}'"
    echo "--- jackd"; cat "$home/jackd.log"
    echo "--- app"; tail -20 "$home/app.log"
    exit 1
fi
echo "JACK client ports: $ports"

# A tone into both inputs, the outputs recorded for two seconds.
jack_simple_client > /dev/null 2>&1 &
tone_pid=$!
trap 'kill "$tone_pid" "$app_pid" "$jackd_pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$home"' EXIT
for _ in $(seq 1 20); do
    jack_lsp 2>/dev/null | grep -q '^jack_simple_client:output2$' && break
    sleep 0.25
done
jack_connect jack_simple_client:output1 "KORVANE Tarvik:in_1" && jack_connect jack_simple_client:output2 "KORVANE Tarvik:in_2"
timeout 10 jack_rec -f "$home/out.wav" -d 2 "KORVANE Tarvik:out_1" "KORVANE Tarvik:out_2" > /dev/null 2>&1
rms=$(sox "$home/out.wav" -n stat 2>&1 | awk '/RMS +amplitude/ { print $3 }')
if awk -v r="${rms:-0}" 'BEGIN { exit !(r > 0.01) }'; then
    echo "a tone played into the app comes out (output RMS $rms)"
    exit 0
fi
echo "FAIL: the app's output is silent (RMS ${rms:-unknown}) with a tone at its inputs: is the input muted?"
echo "--- jackd"; cat "$home/jackd.log"
echo "--- app"; tail -20 "$home/app.log"
exit 1
