/*
 * Keeps a linked list of the threads that declared themselves, and formats the text lines that go
 * to report lists, to a file and to the window title. Each thread links its own thread-local
 * record in and out under registryLock, and registry_walk reads the records under that same lock.
 * In a crash, registry_crashFreeze comes before registry_crashWalk, which takes no lock itself and
 * follows copies of the records. Report and ReportBoth both store through appendLine, which packs
 * the lines into the caller's storage.
 */
#include "crash/registry.h"

#include "core/wformat.h"
#include "platform/crash_os.h"

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <mutex>

#include <SDL.h>

// The sentinels point at each other inside this object, so a List must stay where it is: a copy
// would still link to the original's head and tail. With both in place, insertion and removal need
// no case for an empty list.
void List::Init() {
    head.next = &tail;
    head.prev = nullptr;
    tail.prev = &head;
    tail.next = nullptr;
}

void List::insertFirst(ListNode* node) {
    node->prev = &head;
    node->next = head.next;
    head.next->prev = node;
    head.next = node;
}

// Clearing the links marks the node as unlinked, which DeinitThreadData tests through prev, so
// deregistering twice does nothing.
void List::remove(ListNode* node) {
    node->prev->next = node->next;
    node->next->prev = node->prev;
    node->next = node->prev = nullptr;
}

static List threadList;
static std::mutex registryLock;
static std::atomic<int> registrations{-1};
static thread_local ThreadData threadData;

void InitThreadData(const char* name) {
    // The first registration would create the lock; std::mutex needs no creation step.
    ++registrations;
    std::lock_guard<std::mutex> guard(registryLock);
    threadData.handle = platform_currentThread();
    threadData.name = name;
    threadData.threadId = platform_currentThreadId();
    threadList.insertFirst(&threadData.link);
    crashos_threadEnter(&threadData.crashState);
}

void DeinitThreadData() {
    if (!threadData.link.prev) return; // never registered
    crashos_threadLeave(&threadData.crashState);
    {
        std::lock_guard<std::mutex> guard(registryLock);
        List::remove(&threadData.link);
    }
    threadData.name = nullptr;
    --registrations;
}

void disasm_addThread(const char* name) {
    InitThreadData(name);
}

void disasm_removeThread() {
    DeinitThreadData();
}

void registry_walk(void (*visit)(const ThreadData* thread, void* context), void* context) {
    std::lock_guard<std::mutex> guard(registryLock);
    // A linked record has a non-null prev, so a null one means the head; an empty list starts
    // there and visits nothing. The visitor must not register, deregister or walk, because
    // std::mutex cannot be locked again by its owner.
    for (ListNode* node = threadList.tail.prev; node->prev; node = node->prev) {
        const ThreadData* thread = reinterpret_cast<const ThreadData*>(reinterpret_cast<const char*>(node) -
                                                                       offsetof(ThreadData, link));
        visit(thread, context);
    }
}

static bool crashLockHeld;

int registry_crashFreeze() {
    // A repeated call must not reach try_lock, which is undefined for a std::mutex that the
    // calling thread already owns.
    if (crashLockHeld) return 1;
    // 200 tries, 1 ms apart: long enough for a registration on another thread to finish.
    for (int attempt = 0; attempt < 200; attempt++) {
        if (registryLock.try_lock()) return crashLockHeld = true;
        crashos_sleep(1);
    }
    return 0;
}

void registry_crashWalk(void (*visit)(const ThreadData* copy, void* context), void* context) {
    ListNode node;
    if (!crashos_readMemory(&node, reinterpret_cast<uintptr_t>(&threadList.tail), sizeof node)) return;
    for (int visited = 0; node.prev && visited < REGISTRY_CRASH_MAX; visited++) {
        uintptr_t record = reinterpret_cast<uintptr_t>(node.prev) - offsetof(ThreadData, link);
        ThreadData copy;
        if (!crashos_readMemory(&copy, record, sizeof copy)) return;
        if (!copy.link.prev) return; // the head sentinel: the walk is complete
        visit(&copy, context);
        node = copy.link;
    }
}

// The size includes the terminating NUL, and an exact fit is accepted: with capacity 10 and used
// 6, "abc" takes 4 bytes and fills the list, after which even an empty line is dropped. A shorter
// line may still fit after a longer one was dropped.
static void appendLine(reportlistt* list, const char* line) {
    size_t size = std::strlen(line) + 1;
    if (list->used + size <= list->capacity) {
        std::memcpy(list->text + list->used, line, size);
        list->used += size;
        list->count++;
    } else {
        list->dropped++;
    }
}

void ReportBoth(reportlistt* list, reportlistt* copy, const char* format, ...) {
    char line[REPORT_LINE_SIZE];
    va_list args;
    va_start(args, format);
    wformat(line, sizeof line - 1, format, args);
    va_end(args);
    // The arguments are formatted once, so both lists receive identical text.
    if (list) appendLine(list, line);
    if (copy) appendLine(copy, line);
}

void Report(reportlistt* list, FILE* file, const char* format, ...) {
    if (!list && !file) return;
    char line[REPORT_LINE_SIZE];
    va_list args;
    va_start(args, format);
    wformat(line, sizeof line - 1, format, args); // up to 254 characters, then CR LF fills the line
    va_end(args);
    if (list) appendLine(list, line);
    if (file) {
        std::fputs(line, file);
        std::fputs("\r\n", file);
        std::fflush(file);
    }
}

void SetWindowTitlef(SDL_Window* window, const char* format, ...) {
    char title[REPORT_LINE_SIZE];
    va_list args;
    va_start(args, format);
    wformat(title, sizeof title, format, args);
    va_end(args);
    SDL_SetWindowTitle(window, title);
}
