# Sourced by the preview tests after they start `brisk preview` on s.json in the background (its
# pid in $pid, fail defined): waits for the preview's window and sets $window, or fails.
window=""
for _ in $(seq 120); do
  window=$(xdotool search --name '^s\.json ' 2>/dev/null | head -1)
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || fail "preview ended early"
  sleep 0.25
done
[ -n "$window" ] || fail "no preview window"
