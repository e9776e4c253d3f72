#!/bin/sh
# Runs a test in a mount namespace of its own, with a tmpfs it may remount read-only, named by
# QUILLORA_PRIVATE_MOUNT. Where no namespace can be made the test runs as it is (and skips).
dir=$(mktemp -d)
if unshare -m true 2>/dev/null; then
    exec unshare -m sh -c 'mount -t tmpfs tmpfs "$0" && QUILLORA_PRIVATE_MOUNT="$0" exec "$@"' "$dir" "$@"
fi
exec "$@"
