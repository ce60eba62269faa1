#!/usr/bin/env bash
# Starts a JACK server with the dummy backend (no sound card needed), runs the standalone app on a
# virtual display, and checks that it joins the server as the client "KORVANE Tarvik" with two
# inputs and two outputs. Usage: jack.sh APP
set -uo pipefail
app=$1
export JACK_DEFAULT_SERVER="tarvik-test-$$"
export JACK_NO_AUDIO_RESERVATION=1
home=$(mktemp -d)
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
    if [ "$ports" = "$expected" ]; then
        echo "JACK client ports: $ports"
        exit 0
    fi
    sleep 0.5
done
echo "FAIL: expected JACK ports '$expected', found '${ports:-none}'"
echo "--- jackd"; cat "$home/jackd.log"
echo "--- app"; tail -20 "$home/app.log"
exit 1
