#!/bin/sh
# Runs a test under its own session bus with an unlocked keyring. The password must not be empty,
# or the keyring asks a prompter that has no display.
exec dbus-run-session -- sh -c 'echo -n test | gnome-keyring-daemon --unlock --components=secrets >/dev/null; exec "$0" "$@"' "$@"
