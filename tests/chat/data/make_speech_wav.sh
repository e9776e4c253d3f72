#!/bin/sh
# Regenerates hello_world_16k.wav, the recorded voice input of the recognizer test: espeak-ng
# speaks the sentence, sox makes it 16 kHz mono 16-bit (what the recognizer listens to).
set -eu
cd "$(dirname "$0")"
tmp=$(mktemp --suffix=.wav)
trap 'rm -f "$tmp"' EXIT
espeak-ng -v en-us -s 140 -w "$tmp" "hello world, what is the weather today"
sox "$tmp" -r 16000 -c 1 -b 16 hello_world_16k.wav
