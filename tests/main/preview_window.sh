# Sourced by the preview tests after they start `brisk preview` on s.json in the background (its
# pid in $pid, fail defined): waits for the preview's window and sets $window, or fails. The
# preview titles its window with the time once it draws, so the window found has drawn a frame.
window=""
for _ in $(seq 120); do
  window=$(xdotool search --name '^s\.json ' 2>/dev/null | head -1)
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || fail "preview ended early"
  sleep 0.25
done
[ -n "$window" ] || fail "no preview window"

title() { xdotool getwindowname "$window"; }
seconds() { title | awk '{ print $2 }'; }
# Runs the command until it succeeds, for up to 10 s: what a key or a reload leads to shows within
# a few frames (a paused preview retitles its window with every frame it draws).
waitUntil() {
  for _ in $(seq 100); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
titleHas() { title | grep -q -- "$1"; }
secondsMovedFrom() { [ "$(seconds)" != "$1" ]; }
