// The portable player asks glibc only for symbol versions that glibc 2.34 already has (Debian 12,
// Ubuntu 22.04, Fedora 35). Two calls made by the static libraries it carries got newer versions
// after that; its link sends them here (--wrap) and these use what older glibc offers.
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/random.h>

// hypot, from FFmpeg: glibc 2.35 versioned it anew only to drop the old error-handling variant.
__asm__(".symver hypot_glibc_2_2_5, hypot@GLIBC_2.2.5");
double hypot_glibc_2_2_5(double x, double y);
double __wrap_hypot(double x, double y);
double __wrap_hypot(double x, double y) {
    return hypot_glibc_2_2_5(x, y);
}

// arc4random (glibc 2.36), from the C++ library's random_device: the kernel's random bytes, as
// glibc's own takes them; like it, never fails quietly.
uint32_t __wrap_arc4random(void);
uint32_t __wrap_arc4random(void) {
    uint32_t value;
    for (;;) {
        ssize_t got = getrandom(&value, sizeof value, 0);
        if (got == (ssize_t)sizeof value) return value;
        if (got < 0 && errno != EINTR) {
            fprintf(stderr, "no random bytes from the kernel (getrandom: errno %d)\n", errno);
            abort();
        }
    }
}
