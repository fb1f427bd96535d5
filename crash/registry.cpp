#include "crash/registry.h"

#include "core/wformat.h"

#include <atomic>
#include <cstdarg>
#include <mutex>

#include <SDL.h>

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
}

void DeinitThreadData() {
    if (!threadData.link.prev) return; // never registered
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
    for (ListNode* node = threadList.tail.prev; node->prev; node = node->prev) {
        const ThreadData* thread = reinterpret_cast<const ThreadData*>(reinterpret_cast<const char*>(node) -
                                                                       offsetof(ThreadData, link));
        visit(thread, context);
    }
}

void Report(reportlistt* list, FILE* file, const char* format, ...) {
    if (!list && !file) return;
    char line[REPORT_LINE_SIZE];
    va_list args;
    va_start(args, format);
    wformat(line, sizeof line - 1, format, args); // up to 254 characters, then CR LF fills the line
    va_end(args);
    if (list) list->lines.emplace_back(line);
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
