#!/bin/sh
# Runs a test under its own session bus with a keyring daemon that has no keyring yet, as on a
# desktop where gnome-keyring is installed but never set up.
exec dbus-run-session -- sh -c 'gnome-keyring-daemon --start --components=secrets >/dev/null; exec "$0" "$@"' "$@"
