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
};

// Registers the calling thread; the name must outlive the registration.
void disasm_addThread(const char* name);
// Deregisters the calling thread; a thread that never registered is left alone.
void disasm_removeThread();

void InitThreadData(const char* name);
void DeinitThreadData();

// Calls visit for every registered thread, oldest first, holding the registry lock.
void registry_walk(void (*visit)(const ThreadData* thread, void* context), void* context);

#define REPORT_LINE_SIZE 256

// A list box's worth of report lines (without line ends).
struct reportlistt {
    std::vector<std::string> lines;
};

// Formats one line of at most REPORT_LINE_SIZE - 2 characters, so that it and its CR LF fill the
// size (see wformat.h for the conversions); appends it to list and writes it with CR LF to file,
// flushed. Either sink may be null.
void Report(reportlistt* list, FILE* file, const char* format, ...);

struct SDL_Window;

// Formats a text of at most REPORT_LINE_SIZE bytes and makes it the window's title.
void SetWindowTitlef(SDL_Window* window, const char* format, ...);
