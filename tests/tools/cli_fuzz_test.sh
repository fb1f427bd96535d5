#!/usr/bin/env bash
# Drives every subcommand that `brisk help` lists (so commands added later are covered too) with the
# inputs a careless user gives: folders, empty files, random bytes, missing files where files are
# asked for, and absurd numbers for every option that takes one. Whatever brisk makes of them, it
# must end by itself, without a signal, and a failure must say something on stderr.
here=$(dirname "$0")
source "$here/fixtures.sh" "$1"
failures=0
runs=0

check() {
  local stderr status
  runs=$((runs + 1))
  stderr=$(cd "$W/out" && DISPLAY= SDL_VIDEODRIVER=dummy timeout -s KILL 60 "$BRISK" "$@" 2>&1 >/dev/null </dev/null)
  status=$?
  [ -n "${FUZZ_VERBOSE:-}" ] && echo "$status brisk $*: ${stderr%%$'\n'*}"
  if [ $status -eq 126 ] || [ $status -eq 127 ]; then
    echo "FAIL (cannot run): brisk $*: $stderr"
  elif [ $status -eq 137 ]; then
    echo "FAIL (no end within 60 s): brisk $*"
  elif [ $status -ge 128 ] && [ $status -ne 255 ]; then
    echo "FAIL (signal $((status - 128))): brisk $*"; echo "$stderr" | tail -3
  elif [ $status -ne 0 ] && [ -z "$stderr" ]; then
    echo "FAIL (status $status, no message): brisk $*"
  else
    return 0
  fi
  failures=$((failures + 1))
}

inputs=("$W/dir" "$W/empty" "$W/random" "$W/missing" "$W/random:member.tga")
numbers=(abc -1 0 10.5 1e30 2147483648 99999999999999999999 '')

# One usage line: words in capitals are inputs, "-o X" an output, "[--name VALUE...]" an option with
# values, "[--flag]" a flag, lower-case words literal.
drive() {
  local command=$1 usage=$2
  local -a words positional=() options=() flags=()
  usage=${usage//[\[\]]/ }
  read -ra words <<<"$usage"
  local i=0
  while [ $i -lt ${#words[@]} ]; do
    local word=${words[$i]}
    if [ "$word" = -o ]; then
      i=$((i + 1))
    elif [[ "$word" == -* ]]; then
      local n=0
      while [ $((i + n + 1)) -lt ${#words[@]} ] && [[ "${words[$((i + n + 1))]}" =~ ^[A-Z] ]]; do n=$((n + 1)); done
      if [ $n -eq 0 ]; then flags+=("$word"); else options+=("$word:$n"); fi
      i=$((i + n))
    elif [[ "$word" =~ ^[A-Z] ]]; then
      positional+=(X)
    elif [[ "$word" =~ ^[a-z] ]]; then
      positional+=("$word")
    fi
    i=$((i + 1))
  done
  local has_input=0
  for word in "${positional[@]}"; do [ "$word" = X ] && has_input=1; done
  local input option k
  local -a args
  # Bad inputs in every input place, with and without the flags.
  if [ $has_input -eq 1 ]; then
    for input in "${inputs[@]}"; do
      args=()
      for word in "${positional[@]}"; do [ "$word" = X ] && args+=("$input") || args+=("$word"); done
      check "$command" "${args[@]}" -o "$W/out/o.x"
      [ ${#flags[@]} -gt 0 ] && check "$command" "${args[@]}" "${flags[@]}" -o "$W/out/o.x"
      # Each option with a plain value, so that commands needing one reach their inputs.
      for option in "${options[@]}"; do
        local -a ones=()
        for ((k = 0; k < ${option##*:}; k++)); do ones+=(1); done
        check "$command" "${args[@]}" "${option%%:*}" "${ones[@]}" -o "$W/out/o.x"
      done
    done
  fi
  # Absurd numbers for every option, the inputs being random bytes (so nothing long runs).
  local number
  for option in "${options[@]}"; do
    local name=${option%%:*} count=${option##*:}
    for number in "${numbers[@]}"; do
      args=()
      for word in "${positional[@]}"; do [ "$word" = X ] && args+=("$W/random") || args+=("$word"); done
      local -a values=()
      for ((k = 0; k < count; k++)); do values+=("$number"); done
      check "$command" "${args[@]}" "$name" "${values[@]}" -o "$W/out/o.x"
    done
    check "$command" "${args[@]}" "$name"
  done
}

while read -r command usage; do
  IFS='|' read -ra alternatives <<<"$usage"
  for alternative in "${alternatives[@]}"; do drive "$command" "$alternative"; done
  check "$command" "$W/dir"
  check "$command" --nonsense-option
done < <("$BRISK" help | sed -n 's/^  brisk \([^ ]*\) \(.*\)/\1 \2/p')

[ $failures -eq 0 ] || { echo "$failures of $runs runs failed"; exit 1; }
echo "$runs runs, every one ended with a status and a message"
