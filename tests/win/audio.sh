#!/bin/bash
# The Win32 wave-out ring under wine with a sound device that plays into
# nothing (ALSA's null device, through wine's ALSA driver, for this test
# only): audio_probe checks that the eight buffers are refilled in one fixed
# order across pauses and restarts, on one thread of the backend's own, and
# that opening the device again with more samples gives buffers of the new
# size.
#
# Env: BUILD (the Windows build directory with audio_probe.exe and a running
# session, see wine-session), SRC (the source tree).
set -u
: "${BUILD:?}" "${SRC:?}"
. "$SRC/tests/win/wine-env"
wine_env "$BUILD/wine"
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fail() { echo "audio.sh: FAIL: $*" >&2; sed 's/^/  probe: /' "$T/out" >&2; exit 1; }
# ALSA reads the null device from the home directory given here; wine's
# ALSA driver, off for the other tests, is on for this program.
printf 'pcm.!default { type null }\n' >"$T/.asoundrc"
in_netns env HOME="$T" WINEDLLOVERRIDES="mscoree,mshtml=" timeout 120 \
  wine "$BUILD/audio_probe.exe" </dev/null 2>&1 | tr -d '\r' >"$T/out"
grep -q '^audio: no device' "$T/out" && fail "wine opened no sound device"
grep -q '^audio: ok' "$T/out" || fail "the wave-out ring"
echo "audio.sh: $(grep '^audio: ok' "$T/out")"
