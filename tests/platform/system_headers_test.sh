#!/usr/bin/env bash
# The operating system stays behind platform/: no engine folder includes a system header of its own
# (signals, the C library's POSIX calls, the dynamic loader, ELF, threads, files, <sys/...>, X11,
# EGL), so a second system needs a file set in platform/ and nothing else. The matcher is first
# tried on includes it must and must not catch.
set -u
root=$1
fail() { echo "FAIL: $*"; exit 1; }
engine="core main video renderer image zplash scene3d math dv sound menu crash"
system='(signal\.h|csignal|ucontext\.h|unistd\.h|dlfcn\.h|link\.h|elf\.h|pthread\.h|fcntl\.h|sys/[^">]*|X11/[^">]*|EGL/[^">]*)'
pattern="^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]$system[\">]"
systemIncludes() {
  grep -rnE --include='*.c' --include='*.cc' --include='*.cpp' --include='*.h' --include='*.hpp' "$pattern" "$@"
}

cases=$(mktemp -d)
trap 'rm -rf "$cases"' EXIT
caught=('#include <sys/mman.h>' '#include <csignal>' '  #  include <unistd.h>' '#include <X11/Xlib.h>'
        '#include "EGL/egl.h"' '#include <pthread.h>' '#include<fcntl.h>' '#include <sys/syscall.h>')
passed=('#include <cstdio>' '#include "platform/thread.h"' '#include <system_error>' '#include <SDL.h>'
        '// #include <unistd.h> once' '#include "crash/signals.h"' '#include <GL/gl.h>')
for line in "${caught[@]}"; do
  printf '%s\n' "$line" >"$cases/a.cpp"
  systemIncludes "$cases" >/dev/null || fail "the check misses: $line"
done
for line in "${passed[@]}"; do
  printf '%s\n' "$line" >"$cases/a.h"
  rm -f "$cases/a.cpp"
  ! systemIncludes "$cases" >/dev/null || fail "the check takes for a system header: $line"
done

for folder in $engine; do
  [ -d "$root/$folder" ] || fail "engine folder $folder/ is gone: update the list in $0"
done
found=$(cd "$root" && systemIncludes $engine)
[ -z "$found" ] || fail "system headers outside platform/ (put the calls behind an interface in platform/):
$found"
echo "no engine folder includes a system header"
