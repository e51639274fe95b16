#!/usr/bin/env bash
# bench/screen_waits.sh KARVELL RUNS [DATA]: what a user waits for at the start, after F5 and at
# the end, timed under an Xvfb of its own (black root, no window manager) from the input to the
# screen's change (bench/screen_waits.c grabs the screen). DATA: a program folder, by default the
# demo generator's large set (one supplier of 100,000 articles) made under build/screen_waits.
# Each run starts the program, chooses the language by Return, presses F5 once the list is
# filled and closes the window as a window manager does. Per run it prints, in milliseconds:
#   start: the dialog gone, the main window painted, its list filled (the last large change);
#   F5: the first change on the screen, the list filled again;
#   end: the window gone and the process ended after the close.
# With CLOSE_AFTER=SECONDS a run closes the window that long after the Return instead (while the
# list is filled, say) and prints only the end.
# With CPUS=LIST (taskset's form, e.g. 14,15) the program and the X server run on those cores
# only, and with LOAD=N as many busy loops share them: a loaded machine made on purpose, the same
# whatever the other users of the machine do (LOAD=4 on two cores: three runnable a core).
# The frames of the last run stay under build/screen_waits/frames.
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in xdotool xwininfo Xvfb; do
  command -v "$tool" >/dev/null || { echo "screen_waits needs $tool (Debian: xdotool, x11-utils, xvfb)" >&2; exit 2; }
done
exe=$(realpath "$1")
runs=${2:-3}
work=$PWD/build/screen_waits
mkdir -p "$work"
cc -O2 -o "$work/screen_waits" bench/screen_waits.c -lX11 -lXext
data=${3:-$work/large}
if [ ! -d "$data/stamm" ]; then
  [ -x build/run/tools/demodata/karvell_demodata ] ||
    cmake --build build/run --target karvell_demodata >/dev/null
  build/run/tools/demodata/karvell_demodata "$data" --large >/dev/null
fi
pin=()
[ -n "${CPUS:-}" ] && pin=(taskset -c "$CPUS")
spinners=()
server=""
stop() {
  kill $server "${spinners[@]}" 2>/dev/null || true
  wait $server "${spinners[@]}" 2>/dev/null || true
}
trap stop EXIT
for _ in $(seq "${LOAD:-0}"); do
  "${pin[@]}" sh -c 'while :; do :; done' &
  spinners+=($!)
done
rm -f "$work/display"
mkfifo "$work/display"
"${pin[@]}" Xvfb -displayfd 3 -br -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
server=$!
read -r display <"$work/display"
export DISPLAY=":$display" QT_QPA_PLATFORM=xcb LOCALAPPDATA="$work/local"
mkdir -p "$LOCALAPPDATA"
# The first large change after the first one and the last one, from a frame log.
summary() {
  awk '{ t = $1; split($6, wh, "[x+]"); big = wh[1] * wh[2] > 250000 }
       NR == 1 { first = t }
       $4 < 0.01 && gone == "" { gone = t }
       $4 > 0.5 && main == "" { main = t }
       big { last = t }
       END { printf "first %s gone %s main %s last-large %s\n", first, gone, main, last }' "$1"
}
# The program's widest window: its main window (the status window has the same title).
main_window() {
  local w best="" width max=0
  for w in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
    width=$(xwininfo -id "$w" 2>/dev/null | awk '/Width:/ { print $2 }')
    if [ "${width:-0}" -gt "$max" ]; then max=$width best=$w; fi
  done
  echo "$best"
}
for run in $(seq "$runs"); do
  (cd "$data" && exec "${pin[@]}" "$exe") >"$work/karvell.log" 2>&1 &
  pid=$!
  xdotool search --sync --onlyvisible --pid "$pid" >/dev/null
  sleep 0.5
  if [ -n "${CLOSE_AFTER:-}" ]; then
    xdotool key Return
    # Until the main window stands (xwininfo without a window would wait for a click).
    until window=$(main_window "$pid") && [ -n "$window" ] &&
      [ "$(xwininfo -id "$window" | awk '/Width:/ { print $2 }')" -gt 600 ]; do
      sleep 0.005
    done
    sleep "$CLOSE_AFTER"
    echo "run $run: end $CLOSE_AFTER s after the window came: $("$work/screen_waits" close "$window" "$pid" 10 || true)"
    if grep -qs '^[^ ]* [^ ]* [^ZX]' "/proc/$pid/stat"; then
      echo "run $run: still running 10 s after the close: killed"
      kill "$pid"
    fi
    wait "$pid" || echo "run $run: exit code $?"
    continue
  fi
  rm -rf "$work/frames"
  mkdir -p "$work/frames/start" "$work/frames/f5"
  "$work/screen_waits" frames "$work/frames/start" "${START_SECONDS:-6}" "key Return" \
    >"$work/frames/start.log"
  "$work/screen_waits" frames "$work/frames/f5" "${F5_SECONDS:-6}" "key F5" >"$work/frames/f5.log"
  window=$(main_window "$pid")
  echo "run $run: start: $(summary "$work/frames/start.log")"
  echo "run $run: F5: $(summary "$work/frames/f5.log")"
  echo "run $run: end: $("$work/screen_waits" close "$window" "$pid" 10)"
  wait "$pid" || echo "run $run: exit code $?"
done
