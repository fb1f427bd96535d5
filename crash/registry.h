// The crash reporter's registry of named threads and its one line writer.
//
// A thread declares itself with disasm_addThread(name) and leaves with disasm_removeThread(); the
// registry links each thread's ThreadData (kept in that thread's own thread-local storage) into one
// doubly linked List. The registry lock is the only lock of the program's own code: registration,
// removal and every walk hold it. Walks visit threads oldest registration first.
//
// Report() is the single writer of report text, so the dialog's list and the saved file always get
// the same lines.
#pragma once

#include "platform/thread.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct ListNode {
    ListNode* next;
    ListNode* prev;
};

// Head and tail sentinels; the newest node sits right after the head.
struct List {
    ListNode head;
    ListNode tail;
    List() { Init(); }
    void Init();
    void insertFirst(ListNode* node);
    static void remove(ListNode* node);
};

struct ThreadData {
    const char* name;        // must outlive the registration (a string literal)
    uint32_t threadId;       // kernel thread id at registration
    platform_threadt handle; // lets another thread suspend this one
    ListNode link;
    void* crashState; // what crashos_threadEnter made for the thread (Linux: its alternate signal stack)
};

// Registers the calling thread; the name must outlive the registration.
void disasm_addThread(const char* name);
// Deregisters the calling thread; a thread that never registered is left alone.
void disasm_removeThread();

void InitThreadData(const char* name);
void DeinitThreadData();

// Calls visit for every registered thread, oldest first, holding the registry lock.
void registry_walk(void (*visit)(const ThreadData* thread, void* context), void* context);

// For the crash handler, which must never block on a lock that the faulting thread (or a thread
// about to be stopped) may hold. registry_crashFreeze takes the registry lock when it comes free
// within a short wait and then keeps it for good, so no registration changes the list under the
// report; 1 when it holds the lock. registry_crashWalk then visits copies of the registered
// threads' records, oldest first, reading every link through crashos_readMemory and stopping after
// REGISTRY_CRASH_MAX threads, so a list broken by the fault ends the walk instead of faulting again.
// Both are async-signal-safe.
#define REGISTRY_CRASH_MAX 64
int registry_crashFreeze();
void registry_crashWalk(void (*visit)(const ThreadData* copy, void* context), void* context);

#define REPORT_LINE_SIZE 256

// A list box's worth of report lines (without line ends), kept back to back, each NUL-terminated, in
// storage that the owner provides: a crash handler fills it without allocating. A line that does
// not fit any more is dropped and counted.
struct reportlistt {
    char* text;
    size_t capacity; // bytes of text
    size_t used;
    int count;
    int dropped;
};

void reportlist_init(reportlistt* list, char* storage, size_t capacity);
// Line number index (from 0), or null past the end.
const char* reportlist_line(const reportlistt* list, int index);
// The lines in order, for callers that keep a list elsewhere.
std::vector<std::string> reportlist_lines(const reportlistt* list);

// Formats one line of at most REPORT_LINE_SIZE - 2 characters, so that it and its CR LF fill the
// size (see wformat.h for the conversions); appends it to list and writes it with CR LF to file,
// flushed. Either sink may be null. With a null file it is async-signal-safe.
void Report(reportlistt* list, FILE* file, const char* format, ...);
// The same line into two lists (the dialog's and the report file's); either may be null.
// Async-signal-safe.
void ReportBoth(reportlistt* list, reportlistt* copy, const char* format, ...);

struct SDL_Window;

// Formats a text of at most REPORT_LINE_SIZE bytes and makes it the window's title.
void SetWindowTitlef(SDL_Window* window, const char* format, ...);
