// A program that crashes on purpose, for the crash reporter's tests only: it switches the reporter
// on, registers a second thread, and faults in the asked way on the asked thread.
//
//   crash_victim <fault> <main|second> [free|tick]
//
// Faults: null-write, unmapped-read, divide, illegal, breakpoint, exception, stack-overflow, gl
// (inside a GL draw call; needs a display), in-registry (while holding the registry lock), both
// (both threads at once). "free" switches the reporter off again before the fault; "tick" makes the
// idle thread write "~tick~" lines to standard error until it is stopped. Before faulting it prints,
// one per line: "pid <process id>", "fault <address of the faulting instruction>", "data <address accessed>",
// "routine <start of the routine holding the fault>", "thread <kernel id> <name>" for each thread.
#include "crash/disasm.h"
#include "crash/registry.h"
#include "platform/thread.h"
#include "platform/window/window.h"

#include <GL/gl.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

// Each fault is one known instruction at a known offset.
extern "C" void victim_nullWrite();            // +2: movl $0x2a,(%rax) with rax = 0
extern "C" int victim_unmappedRead(uintptr_t); // +0: movl (%rdi),%eax
extern "C" int victim_divide();                // +8: idivl %ecx with ecx = 0
extern "C" void victim_illegal();              // +0: ud2
extern "C" void victim_breakpoint();           // +0: int3
asm(R"(
    .text
    .globl victim_nullWrite
    .type victim_nullWrite, @function
victim_nullWrite:
    xorl %eax, %eax
    movl $0x2a, (%rax)
    ret
    .size victim_nullWrite, .-victim_nullWrite

    .globl victim_unmappedRead
    .type victim_unmappedRead, @function
victim_unmappedRead:
    movl (%rdi), %eax
    ret
    .size victim_unmappedRead, .-victim_unmappedRead

    .globl victim_divide
    .type victim_divide, @function
victim_divide:
    xorl %ecx, %ecx
    movl $1, %eax
    cltd
    idivl %ecx
    ret
    .size victim_divide, .-victim_divide

    .globl victim_illegal
    .type victim_illegal, @function
victim_illegal:
    ud2
    ret
    .size victim_illegal, .-victim_illegal

    .globl victim_breakpoint
    .type victim_breakpoint, @function
victim_breakpoint:
    int3
    ret
    .size victim_breakpoint, .-victim_breakpoint
)");

static void announce(const char* what, uintptr_t value) {
    std::printf("%s %" PRIxPTR "\n", what, value);
}

[[gnu::noinline]] static void victim_throw() {
    throw std::runtime_error("thrown on purpose");
}

static uintptr_t unmappedAddress() {
    void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    munmap(page, 4096);
    return reinterpret_cast<uintptr_t>(page) + 0x123;
}

[[gnu::noinline]] static void victim_gl() {
    if (!window_initSystem()) {
        std::fprintf(stderr, "victim: no display\n");
        std::exit(2);
    }
    windowt* window = window_create("victim");
    if (!window || !window_createGLContext(window)) {
        std::fprintf(stderr, "victim: no GL context\n");
        std::exit(2);
    }
    announce("routine", reinterpret_cast<uintptr_t>(&glDrawArrays));
    std::fflush(stdout);
    // The vertex array points into the never-mapped first page: the driver faults reading it.
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, reinterpret_cast<const void*>(16));
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glFinish();
}

// Deeper than any stack: 2^40 KiB.
[[gnu::noinline]] static int victim_recurse(volatile char* previous, uint64_t depth) {
    volatile char frame[1024];
    frame[0] = previous[0];
    if (depth >> 40) return frame[0];
    return victim_recurse(frame, depth + 1) + frame[1];
}

static void faultInRegistry(const ThreadData*, void*) {
    victim_nullWrite();
}

[[gnu::noinline]] static void victim_inner(const std::string& fault) {
    uintptr_t unmapped = unmappedAddress();
    struct known {
        const char* name;
        void (*routine)();
        int offset;
        uintptr_t data;
    } table[] = {
        {"null-write", victim_nullWrite, 2, 0},
        {"in-registry", victim_nullWrite, 2, 0},
        {"both", victim_nullWrite, 2, 0},
        {"unmapped-read", reinterpret_cast<void (*)()>(victim_unmappedRead), 0, unmapped},
        {"divide", reinterpret_cast<void (*)()>(victim_divide), 8, 0},
        {"illegal", victim_illegal, 0, 0},
        {"breakpoint", victim_breakpoint, 0, 0},
        {"exception", victim_throw, 0, 0},
    };
    for (const known& k : table) {
        if (fault != k.name) continue;
        if (fault != "exception") announce("fault", reinterpret_cast<uintptr_t>(k.routine) + k.offset);
        announce("data", k.data);
        announce("routine", reinterpret_cast<uintptr_t>(k.routine));
        std::fflush(stdout);
        if (fault == "in-registry")
            registry_walk(faultInRegistry, nullptr);
        else if (fault == "unmapped-read")
            victim_unmappedRead(unmapped);
        else
            k.routine();
        std::printf("survived %s\n", k.name); // keeps this frame: no tail call
        return;
    }
    if (fault == "gl") return victim_gl();
    if (fault == "stack-overflow") {
        volatile char start = 0;
        victim_recurse(&start, 0);
        return;
    }
    std::fprintf(stderr, "victim: unknown fault %s\n", fault.c_str());
    std::exit(2);
}

[[gnu::noinline]] static void victim_outer(const std::string& fault) {
    victim_inner(fault);
    std::printf("survived\n");
}

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: crash_victim <fault> <main|second> [free|tick]\n");
        return 2;
    }
    std::string fault = argv[1], where = argv[2];
    bool off = argc > 3 && std::strcmp(argv[3], "free") == 0;
    bool tick = argc > 3 && std::strcmp(argv[3], "tick") == 0;
    disasm_init();
    if (off) disasm_free();
    std::printf("pid %d\n", static_cast<int>(getpid()));
    std::printf("thread %u Main thread\n", platform_currentThreadId());

    // The second thread registers, says so, and then either faults or idles until the end.
    std::atomic<int> ready{0}, go{0}, ticks{0};
    std::thread second([&] {
        disasm_addThread("Worker thread");
        std::printf("thread %u Worker thread\n", platform_currentThreadId());
        std::fflush(stdout);
        ready = 1;
        while (!go) usleep(1000);
        if (where == "second" || fault == "both") victim_outer(fault);
        // Ticking shows on standard error whether this thread still runs while the report is made.
        while (tick) {
            ssize_t written = write(2, "~tick~\n", 7);
            ticks++;
            (void)written;
            usleep(200);
        }
        for (;;) pause();
    });
    while (!ready) usleep(1000);
    go = 1;
    while (tick && ticks < 3) usleep(100);
    if (where == "main" || fault == "both") victim_outer(fault);
    second.join();
    return 0;
}
