#!/usr/bin/env bash
# Installs every Debian package the project needs. Safe to run again: packages already present
# are left alone, and nothing is installed when everything is there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git python3
  juce-modules-source            # JUCE 7.0.5 and every library it links
  libgtest-dev libgmock-dev
  lv2-dev serdi sordi lilv-utils # LV2 bundle validation
  xvfb xauth                     # the standalone app's smoke test has no display of its own
  libebur128-dev                 # tarvik-render's loudness measurement
  libsndfile1-dev                # tarvik-render's decoding of WAV, AIFF, FLAC, Ogg, Opus and MP3
  libmpg123-dev                  # tarvik-render's own check of MP3 frames
  libexpat1-dev                  # reading saved state blocks
  libhwy-dev                     # vector arithmetic in the chain (run-time dispatch)
  ladspa-sdk                     # the LADSPA plug-in (ladspa.h, analyseplugin)
  libjack-jackd2-dev             # the standalone app's JACK support
  jackd2                         # a JACK server (dummy backend) for the standalone's JACK test
  fonts-dejavu-core              # the text of tarvik-render's --plot pictures
  # The clients the plug-ins and the streaming renderer are tested in:
  ffmpeg sox liquidsoap          # ffmpeg's lv2 and ladspa filters, sox's ladspa effect, Liquidsoap
  gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-bad   # GStreamer's lv2 element
  pipewire pipewire-bin          # a private PipeWire daemon with the filter-chain module
  python3-numpy                  # comparing what a client played through a pipe with a file render
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
