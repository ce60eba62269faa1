#!/usr/bin/env bash
# Runs the Tarvik LV2 plug-in inside PipeWire's module-filter-chain, headless, in a
# private PipeWire daemon driven by a dummy driver (no sound card, no D-Bus, no session
# manager), plays INPUT_WAV through it in real time, records the output and checks it.
# The filter-chain is the one shipped for users (FILTER_CHAIN_CONF, the air chain), with its
# controls set to preset 6 and EXTREME on and its nodes renamed for the test.
#
# usage: pipewire-filter-chain.sh BUNDLE_DIR RENDER_BINARY AUDIO_COMPARE_BINARY INPUT_WAV|- FILTER_CHAIN_CONF
#
# How: a private daemon (own runtime dir and config, Dummy-Driver at 48 kHz, quantum 1024,
# module-filter-chain hosting the plug-in with preset = 6 (DANCE) extreme = 1); with no
# session manager the streams' ports are made with `pw-cli set-param ID PortConfig` and
# linked with pw-link: filter-chain out -> pw-record first, then pw-play -> filter-chain in.
# pw-play plays INPUT with 10 quanta of silence before it and whole quanta of silence after.
#
# Checks:
#   1. the daemon stays alive, still answers, and exits 0 on SIGTERM (no SIGSEGV/abort:
#      a crash in the plug-in's run() takes the whole daemon down);
#   2. the recording is not silent;
#   3. plain: the recording matches `RENDER --preset DANCE --extreme --float INPUT` after
#      lining up the start (audio-compare --find-lag) within PLAIN_TOL_DB. The plug-in
#      ran on silence before the programme came, so the start differs (-10 dBFS measured;
#      rendering offline after the same silence gives the same difference);
#   4. settled: the same, the first SETTLE_S seconds left out, within SETTLED_TOL_DB;
#   5. exact: the silence the plug-in ran on is (found lag - plug-in latency) frames; the
#      render of INPUT after that much silence must match the recording at lag = latency
#      within EXACT_TOL_DB (measured: identical). An xrun would break this one first.
#
# KEEP_TMP=1 in the environment keeps the temporary folder (logs, recording) for a look.
# PW_TEST_EXACT_FATAL=0 turns a failed exact check into a warning. When the audio is off
# and the daemon logged xruns, the whole run is done once more (MAX_ATTEMPTS).
# Exit 0 on success, 1 on failure (reason on stderr), 2 on bad usage / missing tools.
# Needs: pipewire, pw-cli, pw-link, pw-play, pw-record (pipewire-bin), sox, timeout.

set -u

PLUGIN_URI="https://korvane.example/plugins/tarvik"
PRESET_INDEX=6              # DANCE
LATENCY=384                 # plug-in latency in frames at 48 kHz
RATE=48000
QUANTUM=1024
LEAD_FRAMES=10240           # silence played before the programme (10 quanta, 0.21 s)
TAIL_QUANTA=2               # silence played after it (quanta)
FIND_LAG_MAX=36000          # 0.75 s: generous; measured lag 12672 (the search costs ~5 s per s)
PLAIN_TOL_DB=-6             # whole file vs plain render: measured -10.2 dBFS, all at the start
                            # (the plug-in ran on ~0.26 s of silence first; offline the same)
SETTLE_S=2                  # seconds left out for the settled comparison
SETTLED_TOL_DB=-60          # after 2 s vs plain render: measured -73.1 dBFS
EXACT_TOL_DB=-90            # vs render with the same leading silence: measured identical
EXACT_FATAL=${PW_TEST_EXACT_FATAL:-1}   # 0: a failed exact check only warns (busy CI box)

log()  { printf 'pipewire-filter-chain: %s\n' "$*" >&2; }
fail() { log "FAIL: $*"; dump_diag; exit 1; }

if [ $# -ne 5 ]; then
    echo "usage: $0 BUNDLE_DIR RENDER_BINARY AUDIO_COMPARE_BINARY INPUT_WAV FILTER_CHAIN_CONF" >&2
    exit 2
fi
BUNDLE_DIR=$1 RENDER=$2 COMPARE=$3 INPUT=$4 FILTER_CHAIN_CONF=$5
[ -f "$FILTER_CHAIN_CONF" ] || { echo "no filter-chain configuration: $FILTER_CHAIN_CONF" >&2; exit 2; }

for t in pipewire pw-cli pw-link pw-play pw-record sox soxi timeout awk; do
    command -v "$t" >/dev/null 2>&1 || { log "missing tool: $t"; exit 2; }
done
[ -f "$BUNDLE_DIR/manifest.ttl" ] || { log "not an LV2 bundle: $BUNDLE_DIR"; exit 2; }
[ -x "$RENDER" ]  || { log "renderer not executable: $RENDER"; exit 2; }
[ -x "$COMPARE" ] || { log "audio-compare not executable: $COMPARE"; exit 2; }
[ "$INPUT" = "-" ] || [ -f "$INPUT" ] || { log "no input file: $INPUT"; exit 2; }

START_NS=${PW_TEST_START_NS:-$(date +%s%N)}
ATTEMPT=${PW_TEST_ATTEMPT:-1}
MAX_ATTEMPTS=2              # a run whose audio is off *and* that had xruns is run once more
TMP=$(mktemp -d "${TMPDIR:-/tmp}/pw-filter-chain.XXXXXX") || exit 2
DAEMON_PID="" PLAY_PID="" REC_PID=""

alive() {       # alive PID: running and not a zombie (a dead child stays a zombie until waited)
    local st
    [ -n "$1" ] && [ -r "/proc/$1/stat" ] || return 1
    st=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)
    [ -n "$st" ] && [ "$st" != Z ] && [ "$st" != X ]
}
stop_pid() {    # stop_pid PID: SIGTERM, up to 3 s, then SIGKILL; only our own children
    local pid=$1 _
    [ -n "$pid" ] || return 0
    if alive "$pid"; then
        kill -TERM "$pid" 2>/dev/null
        for _ in $(seq 30); do alive "$pid" || break; sleep 0.1; done
        alive "$pid" && kill -KILL "$pid" 2>/dev/null
    fi
    wait "$pid" 2>/dev/null
    return 0
}
cleanup() {
    stop_pid "$PLAY_PID"; stop_pid "$REC_PID"; stop_pid "$DAEMON_PID"
    if [ -n "${KEEP_TMP:-}" ]; then log "kept $TMP"; else rm -rf -- "$TMP"; fi
}
trap cleanup EXIT
trap 'log "interrupted"; exit 1' INT TERM HUP
trap '' PIPE    # a closed stdout/stderr must not kill us before the cleanup

dump_diag() {
    [ -f "$TMP/daemon.log" ] && { log "--- daemon log (tail) ---"; tail -n 30 "$TMP/daemon.log" >&2; }
    for f in play rec; do
        [ -s "$TMP/$f.log" ] && { log "--- pw-$f log ---"; grep -v acquire_rt "$TMP/$f.log" | tail -n 10 >&2; }
    done
}

# INPUT "-": eight seconds of generated programme (pink noise and a swelling low tone).
if [ "$INPUT" = "-" ]; then
    INPUT="$TMP/programme.wav"
    sox -V1 -n -r $RATE -c 2 -b 32 -e floating-point "$INPUT" synth 8 pinknoise synth 8 sine mix 110 vol 0.5 tremolo 3 60 \
        || fail "cannot generate the programme"
fi

# ---- private environment ---------------------------------------------------------------
mkdir -p "$TMP/run" "$TMP/config" "$TMP/lv2/tarvik.lv2"
chmod 700 "$TMP/run"
cp -R -- "$BUNDLE_DIR/." "$TMP/lv2/tarvik.lv2/" || fail "cannot copy the bundle"
export XDG_RUNTIME_DIR="$TMP/run" PIPEWIRE_RUNTIME_DIR="$TMP/run"
export XDG_CONFIG_HOME="$TMP/config"          # no user pipewire.conf.d / client.conf.d
export LV2_PATH="$TMP/lv2"
export PIPEWIRE_REMOTE=pipewire-0
unset PIPEWIRE_CONFIG_DIR PIPEWIRE_CORE PIPEWIRE_DEBUG PIPEWIRE_LOG DBUS_SESSION_BUS_ADDRESS \
      PIPEWIRE_LATENCY PIPEWIRE_QUANTUM PIPEWIRE_RATE PIPEWIRE_NODE

# The shipped filter-chain module, with the test's controls and node names.
filter_chain_module() {
    sed -n '/^context.modules = \[/,/^\]/p' "$FILTER_CHAIN_CONF" | sed '1d;$d' \
        | sed -E "s/control = \{[^}]*\}/control = { preset = $PRESET_INDEX extreme = 1 }/" \
        | sed -E 's/node.name( *)= "tarvik_air_chain"/node.name\1= "tarvik_test_in"/; s/node.name( *)= "tarvik_air_chain.output"/node.name\1= "tarvik_test_out"/'
}
filter_chain_module | grep -q 'control = { preset = 6 extreme = 1 }' || { log "no filter-chain module with controls in $FILTER_CHAIN_CONF"; exit 2; }
filter_chain_module | grep -q '"tarvik_test_out"' || { log "no node names to rename in $FILTER_CHAIN_CONF"; exit 2; }

cat > "$TMP/pipewire.conf" <<EOF
context.properties = {
    core.daemon                 = true
    core.name                   = pipewire-0
    support.dbus                = false
    mem.allow-mlock             = false
    mem.warn-mlock              = false
    link.max-buffers            = 16
    default.clock.rate          = $RATE
    default.clock.allowed-rates = [ $RATE ]
    default.clock.quantum       = $QUANTUM
    default.clock.min-quantum   = $QUANTUM
    default.clock.max-quantum   = $QUANTUM
}
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.*       = support/libspa-support
}
context.modules = [
    # real-time data thread when allowed (root / CAP_SYS_NICE): fewer xruns on a busy box
    { name = libpipewire-module-rt args = { nice.level = -11 rt.prio = 70 } flags = [ ifexists nofail ] }
    { name = libpipewire-module-protocol-native }
    # without module-access clients get no permissions and every pw-* tool hangs
    { name = libpipewire-module-access args = { } }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-spa-node-factory }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-link-factory }
$(filter_chain_module)
]
context.objects = [
    { factory = metadata args = { metadata.name = default } }
    { factory = spa-node-factory
        args = {
            factory.name    = support.node.driver
            node.name       = Dummy-Driver
            node.group      = pipewire.dummy
            priority.driver = 20000
        }
    }
]
EOF

# client config for pw-play / pw-record: the stock client.conf plus real-time data threads
cat > "$TMP/client.conf" <<EOF
context.properties = { log.level = 0 }
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.*       = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-rt args = { nice.level = -11 rt.prio = 65 } flags = [ ifexists nofail ] }
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-metadata }
]
EOF

PWT=5   # timeout for each pw-cli / pw-link call
pwcli()  { timeout "$PWT" pw-cli "$@" 2>>"$TMP/tools.log" </dev/null; }
pwlink() { timeout "$PWT" pw-link "$@" 2>>"$TMP/tools.log" </dev/null; }

daemon_alive() { alive "$DAEMON_PID"; }
daemon_died() {   # report how the daemon ended and fail
    local rc=0
    wait "$DAEMON_PID" 2>/dev/null; rc=$?
    DAEMON_PID=""
    if [ "$rc" -gt 128 ] && [ "$rc" -le 192 ]; then
        fail "$1: PipeWire daemon died from signal $((rc - 128)) (SIG$(kill -l $((rc - 128)) 2>/dev/null))"
    fi
    fail "$1: PipeWire daemon exited with status $rc (see its log)"
}
node_id() {        # node_id NODE_NAME -> global id, empty when absent
    pwcli ls Node | awk -v want="node.name = \"$1\"" '
        $1 == "id" { id = $2; sub(/,$/, "", id) }
        index($0, want) { print id; exit }'
}
wait_node() {      # wait_node NAME SECONDS -> prints id
    local end=$((SECONDS + $2)) id
    while [ $SECONDS -lt "$end" ]; do
        daemon_alive || return 1
        id=$(node_id "$1"); [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.2
    done
    return 1
}
wait_ports() {     # wait_ports -o|-i NODE_NAME COUNT SECONDS
    local end=$((SECONDS + $4)) n
    while [ $SECONDS -lt "$end" ]; do
        n=$(pwlink "$1" | grep -c "^$2:")
        [ "$n" -ge "$3" ] && return 0
        sleep 0.2
    done
    return 1
}
port_config() {    # port_config ID Input|Output : dsp ports, F32P stereo
    pwcli set-param "$1" PortConfig "{ direction: $2, mode: dsp, monitor: false, control: false,
        format: { mediaType: audio, mediaSubtype: raw, format: F32P, rate: $RATE, channels: 2,
                  position: [ FL, FR ] } }" >/dev/null
}

# ---- 1. daemon ---------------------------------------------------------------------------
PIPEWIRE_DEBUG=${PW_TEST_DAEMON_DEBUG:-3} pipewire -c "$TMP/pipewire.conf" >"$TMP/daemon.log" 2>&1 </dev/null &
DAEMON_PID=$!
ID_IN=$(wait_node tarvik_test_in 15)  || { daemon_alive || daemon_died "start-up"; fail "filter-chain input node did not appear"; }
ID_OUT=$(wait_node tarvik_test_out 5) || fail "filter-chain output node did not appear"
port_config "$ID_IN" Input   || fail "PortConfig on filter-chain input failed"
port_config "$ID_OUT" Output || fail "PortConfig on filter-chain output failed"

# ---- 2. play and record ------------------------------------------------------------------
DUR=$(soxi -D "$INPUT" 2>/dev/null) || fail "cannot read $INPUT"
FRAMES=$(soxi -s "$INPUT" 2>/dev/null) || fail "cannot read $INPUT"
# What is played is the programme between silences, all of it whole quanta long:
# - LEAD_FRAMES before it: whatever goes wrong while the clients start up (late first
#   cycles, one channel linked a quantum after the other) happens on silence and only
#   moves the start, which the lag search absorbs;
# - after it, up to a whole quantum plus TAIL_QUANTA: when the file did not end on a
#   quantum, the last frames of the programme once came out different (last buffer
#   partial / pw-play draining); with silence there only silence is at stake.
TAIL=$(( (QUANTUM - (LEAD_FRAMES + FRAMES) % QUANTUM) % QUANTUM + TAIL_QUANTA * QUANTUM ))
sox -V1 "$INPUT" -e floating-point -b 32 "$TMP/play.wav" pad "${LEAD_FRAMES}s" "${TAIL}s" || fail "sox pad failed"
PLAY_DUR=$(soxi -D "$TMP/play.wav" 2>/dev/null)
PIPEWIRE_CONFIG_NAME="$TMP/client.conf" pw-record --target 0 -P '{ node.name = tarvik_test_rec }' --rate $RATE --channels 2 \
    --format f32 "$TMP/rec.wav" >"$TMP/rec.log" 2>&1 </dev/null &
REC_PID=$!
PIPEWIRE_CONFIG_NAME="$TMP/client.conf" pw-play --target 0 -P '{ node.name = tarvik_test_play }' "$TMP/play.wav" >"$TMP/play.log" 2>&1 </dev/null &
PLAY_PID=$!
ID_REC=$(wait_node tarvik_test_rec 10)   || fail "pw-record node did not appear"
ID_PLAY=$(wait_node tarvik_test_play 10) || fail "pw-play node did not appear"
port_config "$ID_REC" Input   || fail "PortConfig on pw-record failed"
port_config "$ID_PLAY" Output || fail "PortConfig on pw-play failed"
wait_ports -i tarvik_test_in 2 10   || fail "filter-chain input ports did not appear"
wait_ports -o tarvik_test_out 2 10  || fail "filter-chain output ports did not appear"
wait_ports -i tarvik_test_rec 2 10  || fail "pw-record ports did not appear"
wait_ports -o tarvik_test_play 2 10 || fail "pw-play ports did not appear"
# Recorder first, so the recording starts with the first block the plug-in processes;
# then the player, whose data reaches the plug-in a couple of quanta later.
for c in FL FR; do
    port=$(pwlink -o | grep -m1 -E "^tarvik_test_out:[a-z]+_$c\$")
    [ -n "$port" ] || fail "no $c output port on the filter-chain"
    pwlink "$port" tarvik_test_rec:input_$c || fail "cannot link output $c"
done
# The air chain's input is a sink: its ports are named playback_FL and playback_FR.
for c in FL FR; do
    port=$(pwlink -i | grep -m1 -E "^tarvik_test_in:[a-z]+_$c\$")
    [ -n "$port" ] || fail "no $c input port on the filter-chain"
    pwlink tarvik_test_play:output_$c "$port" || fail "cannot link input $c"
done

PLAY_END=$((SECONDS + ${PLAY_DUR%.*} + 15))
while alive "$PLAY_PID" && [ $SECONDS -lt $PLAY_END ]; do
    daemon_alive || daemon_died "during playback"
    sleep 0.2
done
if alive "$PLAY_PID"; then fail "pw-play did not finish within ${PLAY_DUR}s + 15 s"; fi
wait "$PLAY_PID"; PLAY_RC=$?; PLAY_PID=""
daemon_alive || daemon_died "during playback"
[ "$PLAY_RC" -eq 0 ] || fail "pw-play exited with status $PLAY_RC"
sleep 0.5   # latency + tail: the chain keeps running on silence, driven by the recorder
kill -INT "$REC_PID" 2>/dev/null
for _ in $(seq 50); do alive "$REC_PID" || break; sleep 0.1; done
alive "$REC_PID" && fail "pw-record did not stop on SIGINT"
wait "$REC_PID"; REC_RC=$?; REC_PID=""
[ -s "$TMP/rec.wav" ] || fail "no recording (pw-record status $REC_RC)"

# ---- 3. daemon health: alive, responsive, filter-chain still there, clean exit ---------
daemon_alive || daemon_died "after the run"
[ -n "$(node_id tarvik_test_out)" ] || fail "daemon no longer answers / filter-chain node gone"
kill -TERM "$DAEMON_PID"
for _ in $(seq 50); do daemon_alive || break; sleep 0.1; done
daemon_alive && fail "daemon did not exit on SIGTERM"
wait "$DAEMON_PID"; DAEMON_RC=$?; DAEMON_PID=""
[ "$DAEMON_RC" -eq 0 ] || fail "daemon exit status $DAEMON_RC on SIGTERM (129..192: killed by signal status-128)"
if grep -qiE 'segmentation|SIGSEGV|core dumped' "$TMP/daemon.log"; then fail "crash message in daemon log"; fi
# xruns (a node late for its cycle) are logged at info level: "client too slow!" / "XRun!"
XRUNS=$(grep -ciE 'too slow|xrun' "$TMP/daemon.log")

# ---- 4. audio checks --------------------------------------------------------------------
PEAK=$(sox -V1 "$TMP/rec.wav" -n stat 2>&1 | awk '/^Maximum amplitude/ { m = $3 } /^Minimum amplitude/ { n = -$3 } END { print (m > n ? m : n) + 0 }')
REC_DUR=$(soxi -D "$TMP/rec.wav" 2>/dev/null)
awk -v p="$PEAK" 'BEGIN { exit !(p > 0.001) }' || fail "recording is silent (peak $PEAK)"
MIN_S=$(awk -v d="$DUR" 'BEGIN { printf "%.1f", d * 0.9 }')

timeout 60 "$RENDER" --preset DANCE --extreme --float --quiet "$INPUT" "$TMP/ref.wav" || fail "render failed"
db_of() { printf '%s\n' "$1" | sed -n 's/.*largest difference \([-0-9.]*\) dBFS.*/\1/p' | head -n 1; }
FAILS=""

# (a) plain reference, start lined up by audio-compare
PLAIN=$(timeout 60 "$COMPARE" "$TMP/ref.wav" "$TMP/rec.wav" --find-lag $FIND_LAG_MAX \
        --tolerance-db $PLAIN_TOL_DB --min-seconds "$MIN_S" 2>&1); PLAIN_RC=$?
log "plain reference, whole file:      $PLAIN"
LAG=$(printf '%s\n' "$PLAIN" | sed -n 's/.*lag \([0-9][0-9]*\) frames.*/\1/p' | head -n 1)
PLAIN_DB=$(db_of "$PLAIN")
[ -n "$LAG" ] || fail "audio-compare gave no lag: $PLAIN"
[ "$PLAIN_RC" -eq 0 ] || FAILS="$FAILS; whole file vs DANCE+EXTREME render above $PLAIN_TOL_DB dB"

# (b) plain reference once settled: the first SETTLE_S seconds of both left out
SKIP=$((SETTLE_S * RATE))
sox -V1 "$TMP/ref.wav" -e floating-point -b 32 "$TMP/ref-settled.wav" trim "${SKIP}s" || fail "sox trim failed"
sox -V1 "$TMP/rec.wav" -e floating-point -b 32 "$TMP/rec-settled.wav" trim "$((SKIP + LAG))s" || fail "sox trim failed"
MIN_S2=$(awk -v d="$DUR" -v k="$SETTLE_S" 'BEGIN { printf "%.1f", (d - k) * 0.9 }')
SETTLED=$(timeout 60 "$COMPARE" "$TMP/ref-settled.wav" "$TMP/rec-settled.wav" --lag 0 \
        --tolerance-db $SETTLED_TOL_DB --min-seconds "$MIN_S2" 2>&1); SETTLED_RC=$?
log "plain reference, after ${SETTLE_S} s:       $SETTLED"
SETTLED_DB=$(db_of "$SETTLED")
[ "$SETTLED_RC" -eq 0 ] || FAILS="$FAILS; after ${SETTLE_S} s vs DANCE+EXTREME render above $SETTLED_TOL_DB dB"

# (c) reference rendered from the input preceded by the silence the chain ran on first
PRE=$((LAG - LATENCY))
[ "$PRE" -ge 0 ] || fail "lag $LAG is shorter than the plug-in latency $LATENCY"
sox -V1 "$INPUT" -e floating-point -b 32 "$TMP/padded.wav" pad "${PRE}s" 0 || fail "sox pad failed"
timeout 60 "$RENDER" --preset DANCE --extreme --float --quiet "$TMP/padded.wav" "$TMP/ref-padded.wav" || fail "render failed"
EXACT=$(timeout 60 "$COMPARE" "$TMP/ref-padded.wav" "$TMP/rec.wav" --lag $LATENCY \
        --tolerance-db $EXACT_TOL_DB --min-seconds "$MIN_S" 2>&1); EXACT_RC=$?
log "reference with $PRE frames of silence first: $EXACT"
EXACT_DB=$(db_of "$EXACT")
if [ "$EXACT_RC" -ne 0 ]; then
    if [ "$EXACT_FATAL" = 0 ]; then log "WARNING: not identical to the render with the same leading silence (an xrun?)"
    else FAILS="$FAILS; vs render of input after $PRE frames of silence above $EXACT_TOL_DB dB (an xrun? PW_TEST_EXACT_FATAL=0 makes this a warning)"; fi
fi

if [ -n "$FAILS" ] && [ "$XRUNS" -gt 0 ]; then
    if [ "$ATTEMPT" -lt "$MAX_ATTEMPTS" ]; then
        log "audio off with $XRUNS xrun(s) logged (machine busy?): trying again (attempt $((ATTEMPT + 1)) of $MAX_ATTEMPTS)"
        grep -iE 'too slow|xrun' "$TMP/daemon.log" | head -n 5 >&2
        cleanup; trap - EXIT
        PW_TEST_ATTEMPT=$((ATTEMPT + 1)) PW_TEST_START_NS=$START_NS exec "$BASH" "${BASH_SOURCE[0]}" "$@"
    fi
    FAILS="$FAILS; $XRUNS xrun(s) logged by the daemon: the machine was too busy for real time"
fi
[ -z "$FAILS" ] || fail "${FAILS#; }"

ELAPSED=$(( ($(date +%s%N) - START_NS) / 1000000 ))
printf 'PASS: LV2 in PipeWire filter-chain: daemon ok, %s xrun(s), attempt %s; recording %ss, peak %s; lag %s frames (latency %s + %s frames of silence first); largest difference vs plain render %s dBFS (tol %s), after %s s %s dBFS (tol %s), vs render with the same leading silence %s dBFS (tol %s); %d.%03d s\n' \
    "$XRUNS" "$ATTEMPT" "$REC_DUR" "$PEAK" "$LAG" "$LATENCY" "$PRE" "$PLAIN_DB" "$PLAIN_TOL_DB" "$SETTLE_S" "$SETTLED_DB" "$SETTLED_TOL_DB" "$EXACT_DB" "$EXACT_TOL_DB" \
    $((ELAPSED / 1000)) $((ELAPSED % 1000))
exit 0
