#!/usr/bin/env bash
# scripts/install-deps against a simulated Debian: dpkg-query, apt-get, sudo and id are stand-ins that
# log how they were called, and apt-get's simulation prints a recorded one (fixtures/, taken on a
# fresh Debian 12 with pipewire-audio). Nothing is installed for real.
#   InstallDepsTest.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
fixtures="$source_dir/tests/scripts/fixtures"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

mkdir -p "$work/bin"
cat >"$work/bin/dpkg-query" <<'STUB'
#!/usr/bin/env bash
package=${!#}
[[ " $FAKE_INSTALLED " == *" $package "* ]] || exit 1
printf 'install ok installed'
STUB
cat >"$work/bin/apt-get" <<'STUB'
#!/usr/bin/env bash
echo "apt-get $*" >>"$FAKE_LOG"
[[ $1 == -s ]] && cat "$FAKE_SIMULATION"
exit 0
STUB
cat >"$work/bin/sudo" <<'STUB'
#!/usr/bin/env bash
echo "sudo $1" >>"$FAKE_LOG"
if [[ -n ${FAKE_SUDO_REFUSES:-} ]]; then
  echo "user is not in the sudoers file.  This incident will be reported." >&2
  exit 1
fi
exec "$@"
STUB
cat >"$work/bin/id" <<'STUB'
#!/usr/bin/env bash
echo 1000
STUB
chmod +x "$work/bin"/*

# The build packages the scripts name, to tell installed ones from missing ones.
build_packages=$(sed -n '/^build_packages=(/,/^)/p' "$source_dir/scripts/install-deps" | grep -v '^ *#' |
  sed 's/build_packages=(//; s/)//' | tr '\n' ' ')

# run SET INSTALLED SIMULATION: runs the script; sets status, output and calls (the stand-ins' log).
run() {
  : >"$work/log"
  FAKE_INSTALLED=$2 FAKE_SIMULATION=$3 FAKE_LOG="$work/log" PATH="$work/bin:$PATH" \
    "$source_dir/scripts/install-deps" "$1" >"$work/out" 2>&1
  status=$?
  output=$(cat "$work/out")
  calls=$(cat "$work/log")
}

# A desktop with PipeWire: the tests' PulseAudio would replace it, so nothing is installed.
run test "" "$fixtures/apt-simulation-pulseaudio-over-pipewire.txt"
[[ $status -ne 0 ]] || fail "pulseaudio over pipewire: the script succeeded"
[[ $output == *"installing the pulseaudio package here would remove pipewire-audio pipewire-alsa, the PipeWire sound of this desktop. Nothing was installed or removed"* ]] ||
  fail "pulseaudio over pipewire: no sentence naming what would be removed: $output"
[[ $calls != *"apt-get install"* && $calls != *"apt-get -y"* ]] || fail "pulseaudio over pipewire: installed: $calls"
[[ $calls == *"apt-get -s install --no-install-recommends"*" pulseaudio "* ]] ||
  fail "pulseaudio over pipewire: no simulation first: $calls"

# Building and running on the same desktop: only compilers and libraries, none of the test services,
# said before, through sudo, and never removing anything.
run build "" "$fixtures/apt-simulation-build-over-pipewire.txt"
[[ $status -eq 0 ]] || fail "build over pipewire: failed: $output"
install_call=$(grep '^apt-get install' "$work/log")
[[ -n $install_call ]] || fail "build over pipewire: nothing installed: $calls"
[[ $install_call == *"--no-remove"* ]] || fail "build over pipewire: the install may remove packages: $install_call"
for service in pulseaudio pulseaudio-utils pipewire xvfb xauth trayer xterm gnome-keyring at-spi2-core dbus \
  libgtest-dev libbenchmark-dev python3-gi; do
  [[ " $install_call " != *" $service "* ]] || fail "build over pipewire: installs $service"
done
for needed in build-essential cmake qt6-base-dev libpulse-dev; do
  [[ " $install_call " == *" $needed "* ]] || fail "build over pipewire: misses $needed"
done
[[ $output == *"Wordlark needs these Debian packages"*"through sudo"* ]] ||
  fail "build over pipewire: doesn't say what it installs and that sudo is used: $output"
[[ $(head -1 "$work/log") == "sudo apt-get" ]] || fail "build over pipewire: apt-get not through sudo: $calls"

# A user without the right to use sudo is told whom to ask and what to run.
FAKE_SUDO_REFUSES=1 run build "" "$fixtures/apt-simulation-build-over-pipewire.txt"
[[ $status -ne 0 && $output == *"installing packages needs an administrator's rights"* &&
  $output == *"sudo apt-get install --no-install-recommends build-essential "* ]] ||
  fail "sudo refused: no hint: $status $output"
[[ $calls != *"apt-get install"* ]] || fail "sudo refused: installed: $calls"

# The install shows its progress: apt-get's own lines are not hidden.
run build "" "$fixtures/apt-simulation-build-over-pipewire.txt"
[[ $(grep '^apt-get install' "$work/log") != *"-qq"* && $output == *"this takes a few minutes"* ]] ||
  fail "install progress hidden: $calls $output"

# Any other removal is refused as well, with what it would remove.
printf 'Remv libfoo1 [1.0]\nInst libfoo2 (2.0 Debian:12 [amd64])\n' >"$work/removes-libfoo"
run build "" "$work/removes-libfoo"
[[ $status -ne 0 && $output == *"installing these packages would remove libfoo1. Nothing was installed or removed."* ]] ||
  fail "another removal: $status $output"
[[ $calls != *"apt-get install"* ]] || fail "another removal: installed: $calls"

# Everything there: quiet, and no apt-get at all.
run build "$build_packages" /dev/null
[[ $status -eq 0 && -z $output && -z $calls ]] || fail "all there: $status, output \"$output\", calls \"$calls\""

run everything "" /dev/null
[[ $status -ne 0 && $output == *"usage: scripts/install-deps build|test"* && -z $calls ]] ||
  fail "unknown set: $status $output"

((failures == 0)) && echo "all cases passed"
exit $((failures > 0))
