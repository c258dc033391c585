#!/usr/bin/env bash
# Makes sure the system bus and the mDNS daemon run (the web share's tests
# look for the service it publishes). Idempotent: starts only what is not
# running. Needs root to start them; fails when they are down and cannot be
# started.
set -euo pipefail

if ! command -v avahi-daemon >/dev/null || ! command -v dbus-daemon >/dev/null; then
  echo "start-mdns: avahi-daemon or dbus-daemon is not installed" >&2
  exit 1
fi
if avahi-daemon --check 2>/dev/null; then exit 0; fi
if [ "$(id -u)" -ne 0 ]; then
  echo "start-mdns: the mDNS daemon is not running and only root can start it" >&2
  exit 1
fi
if ! dbus-send --system --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetId >/dev/null 2>&1; then
  mkdir -p /run/dbus
  rm -f /run/dbus/pid
  dbus-daemon --system --fork
fi
# -D forks once the daemon is up; a second start while one comes up fails
# harmlessly, so check again before giving up.
avahi-daemon -D --no-rlimits 2>/dev/null || true
for _ in 1 2 3 4 5 6 7 8 9 10; do
  if avahi-daemon --check 2>/dev/null; then exit 0; fi
  sleep 0.5
done
echo "start-mdns: the mDNS daemon did not start" >&2
exit 1
