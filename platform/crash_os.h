// The operating system under the crash reporter: the fault hooks and the register record they fill,
// stopping the other threads, reading the process's own memory without faulting, the loaded modules
// and the memory map, the report's files and folders, and starting the dialog role. crash/ builds
// the report from these alone; each system implements them in its own file set (platform/linux/).
//
// Unless a function says otherwise it is async-signal-safe (no allocation, no lock, no stdio) and
// may run on the thread that reports a crash: in a signal handler on the faulting thread, or on a
// reporter thread while the faulting thread is suspended.
#pragma once

#include "platform/thread.h"

#include <cstddef>
#include <cstdint>

// Exception codes: what went wrong, whatever the system calls it. The reason table (crash/reason.h)
// has the texts.
#define CRASH_ACCESS_VIOLATION 0xC0000005u
#define CRASH_BREAKPOINT 0x80000003u
#define CRASH_CPP_EXCEPTION 0xE06D7363u

#define CRASH_TYPE_NAME_SIZE 160

// One crash: the faulting thread's registers as the fault left them, what went wrong, and where.
struct crash_contextt {
    int signal;             // signal number; 0 for an uncaught exception or where there are no signals
    int signalCode;         // the signal's si_code
    uint32_t exceptionCode; // the reason table's code for what happened
    uintptr_t dataAddress;  // memory faults: the address that could not be accessed
    int access;             // memory faults: 1 write, 0 read, -1 unknown
    uintptr_t faultAddress; // the instruction at fault (for a breakpoint, the int3 itself)
    uint32_t threadId;      // kernel id of the faulting thread

    // General registers, 64-bit; rflags; segment selectors.
    uint64_t rax, rbx, rcx, rdx, rsi, rdi, rbp, rsp;
    uint64_t r8, r9, r10, r11, r12, r13, r14, r15;
    uint64_t rip, rflags;
    uint16_t cs, ds, es, ss, fs, gs;

    // x87/MMX state from the saved floating-point area: registers in stack order (ST(0) first,
    // 80 bits each: 64-bit mantissa, then sign and exponent), the status word with TOP in bits
    // 11 to 13, and the SSE control/status register.
    uint8_t st[8][10];
    uint16_t fpuStatus;
    uint32_t mxcsr;
    int hasFpu;

    char typeName[CRASH_TYPE_NAME_SIZE]; // uncaught exception: its type, demangled
};

// --- Catching a fault ---

// Installs the fault hooks: for every processor fault (access violation, illegal or privileged
// instruction, arithmetic fault, breakpoint) fault is called with a record filled from the system's
// own context of the faulting thread, every field but typeName; it must end the process and never
// return. Several threads may fault at once: each call has its own record. Also installs what
// crashos_stopThread needs. Main thread, at start-up, not async-signal-safe; a second call before
// crashos_uninstall does nothing.
void crashos_install(void (*fault)(crash_contextt* context));
// Gives every fault its previous handling back (by default the system's: the process ends). Does
// nothing when not installed. Main thread, not async-signal-safe.
void crashos_uninstall();

// Prepares the calling thread so that even its stack overflowing reaches the fault hook (Linux:
// its own alternate signal stack behind a guard page) and stores what it made in *state, for
// crashos_threadLeave. When nothing can be made *state stays null and the thread runs unprotected.
// On the thread itself, at its registration; not async-signal-safe.
void crashos_threadEnter(void** state);
// Undoes crashos_threadEnter on the same thread and sets *state to null; nothing for a null *state.
void crashos_threadLeave(void** state);

// The registers at the throw of the uncaught exception being terminated on, from the terminate
// handler: the frame that called the throw routine (rip at its call instruction, rsp as after the
// call, the callee-saved registers of that frame) when the stack still holds it, else the calling
// frame. Segment registers, x87 and SSE state are the calling thread's. Fills only the registers.
void crashos_captureThrowSite(crash_contextt* context);

// Asks the registered thread (its id and handle from platform/thread.h) to stop for good: it
// waits until the process ends. 1 when asked, 0 when it could not be (a thread already gone).
// Never for the calling thread.
int crashos_stopThread(uint32_t threadId, platform_threadt handle);
// Waits until count threads asked by crashos_stopThread have stopped, or half a second has passed:
// a thread blocked in the kernel with the request masked cannot answer and must not hold up the
// report.
void crashos_awaitStopped(int count);

// The calling thread waits until the process ends.
[[noreturn]] void crashos_parkForever();
// Ends the process at once with status, running no exit handler.
[[noreturn]] void crashos_exitNow(int status);
// From now on, writing to a pipe whose reader is gone fails with an error on the calling thread
// instead of ending the process.
void crashos_ignoreBrokenPipe();
void crashos_sleep(int milliseconds);

// --- Reading the process's own memory ---

// Copies size bytes at address into out without ever faulting; 1 when every byte could be read
// (always for size 0), else 0 (out may then hold a part of the bytes; a range that wraps around the
// address space reads nothing).
int crashos_readMemory(void* out, uintptr_t address, size_t size);

// Reads size bytes in pieces of piece bytes: a piece that cannot be read is filled with zeros.
// Portable, on top of crashos_readMemory (platform/crash_read.cpp).
void crashos_readPieces(uint8_t* out, uintptr_t address, size_t size, size_t piece);
// Reads one zero-terminated text of at most size - 1 bytes (cut there); 0 when its first byte
// cannot be read. Portable, on top of crashos_readMemory.
int crashos_readText(char* out, size_t size, uintptr_t address);

// Memory protection bits.
#define CRASHOS_READ 1
#define CRASHOS_WRITE 2
#define CRASHOS_EXEC 4

struct crashos_regiont {
    uintptr_t start, end; // end is past the last byte
    int protection;       // CRASHOS_* bits
};

// The process's memory map, at most max regions into regions; how many, 0 when the system will not
// tell (Linux: no /proc). Not reentrant: the reading buffer is static.
int crashos_memoryRegions(crashos_regiont* regions, int max);

// --- Loaded modules ---

#define CRASHOS_MODULES_MAX 512
#define CRASHOS_MODULE_NAME_SIZE 64
#define CRASHOS_SEGMENTS_MAX 64 // loaded segments looked at per module

// A module loaded in the process: the program, its shared libraries, the system's own (the vDSO).
struct crashos_modulet {
    char name[CRASHOS_MODULE_NAME_SIZE]; // file name without folder
    uintptr_t base;                      // lowest mapped address (where its file header lies)
    uintptr_t size;                      // bytes from base to the end of the last loaded segment
    uintptr_t system[4];                 // what the system's export lookup needs; only it reads this
};

// The loaded modules, the program first, read without the loader's lock (the fault may have
// happened inside the loader): *modules points at a static list valid until the next call; returns
// how many, 0 when the loader's list cannot be read. Not reentrant.
int crashos_modules(const crashos_modulet** modules);
// The module's loaded segments with their protection, at most max into segments; returns how many.
int crashos_moduleSegments(const crashos_modulet* module, crashos_regiont* segments, int max);
// The nearest exported function at or below address in the module: its name into name (size bytes)
// and its offset from the module's base into exportOffset; 0 when the module has no usable export
// table or no function below the address.
int crashos_findExport(const crashos_modulet* module, uintptr_t address, char* name, size_t size,
                       uintptr_t* exportOffset);

// One line naming the system, its release and machine ("Linux 6.1.0 (x86_64) [#1 SMP ...]") into
// out; 0 when the system will not tell (out is then empty).
int crashos_systemLine(char* out, size_t size);

// --- The report's files ---

// A file: a descriptor on Linux, a handle's value elsewhere.
using crashos_filet = intptr_t;
#define CRASHOS_NO_FILE (-1)

#define CRASH_PATH_SIZE 4096
#define CRASH_REPORT_FOLDERS 4

crashos_filet crashos_standardError();
// Creates path as a new file for writing, readable by everyone; refuses (CRASHOS_NO_FILE) when
// anything at all, a link included, already has that name, so nobody else's file receives it.
crashos_filet crashos_createFile(const char* path);
// Writes all of data, going on after an interruption; 1 when all of it was written.
int crashos_write(crashos_filet file, const void* data, size_t size);
// Closes the file; 1 when everything written to it is kept.
int crashos_close(crashos_filet file);
// Moves from over to, replacing any file at to at once; 1 on success.
int crashos_replaceFile(const char* from, const char* to);
void crashos_removeFile(const char* path);
int crashos_processId();
// Creates the folder and any missing parent, each private to the user; one that exists is kept.
void crashos_makeFolders(const char* folder);
// The folders the report file may go to, best first: the executable's, the user's state folder for
// the program (Linux: $XDG_STATE_HOME/brisk, else ~/.local/state/brisk; crashos_makeFolders may
// have to make it), the current folder, the temporary folder. A folder that cannot be named is
// left empty. No folder ends with the separator, but the root is "/".
void crashos_reportFolders(char (*folders)[CRASH_PATH_SIZE]);

// --- The dialog role ---

// Starts the program's own executable again, whatever its file has become since it started, with
// the arguments {name, marker} and a pipe on its standard input, whose writing end goes to *input.
// Runs no fork handler of the library, whose locks another thread may hold. Returns the child, or
// CRASHOS_NO_CHILD with *input CRASHOS_NO_FILE when it cannot be started.
using crashos_childt = intptr_t;
#define CRASHOS_NO_CHILD (-1)
crashos_childt crashos_startDialog(const char* name, const char* marker, crashos_filet* input);
// Waits until the child ends; its exit status (0 to 255), -1 when it ended otherwise.
int crashos_waitChild(crashos_childt child);

// In the dialog role. 1 when the process was started with marker as its one argument. Usable from
// a constructor, before main and before static objects are made.
int crashos_startedAs(const char* marker);
// Ends this process when its parent (the crashed program) ends. Not async-signal-safe.
void crashos_endWithParent();
// Reads exactly size bytes of standard input; 0 when it ends or fails before.
int crashos_readInput(void* data, size_t size);
