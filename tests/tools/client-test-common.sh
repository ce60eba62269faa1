# Sourced by the tests that run a real client around tarvik-render, with the renderer's path as
# their first argument: strict mode, $render, $here (this folder), a scratch folder to work in
# (removed at the end) and the programme they play.
set -euo pipefail
render="$(realpath "$1")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# programme.wav: 20 s of the renderer's built-in demo, bypassed (the dry music), 48 kHz stereo,
# with the ffmpeg PCM codec given (pcm_s16le, pcm_s24le, ...).
make_programme() {
    "$render" --quiet --demo --bypass demo.wav
    ffmpeg -hide_banner -nostdin -loglevel error -y -i demo.wav -c:a "$1" programme.wav
}
