/*
 * Runs jobs one after another on one thread, with a queue between it and its callers. A single
 * mutex guards the queue and the flags, and one condition variable wakes both sides. The first
 * failure sticks: it empties the queue, and add and finish then return false.
 */
#include "tools/brisk/worker.h"

worker::worker(size_t depth) : depth(depth ? depth : 1), thread(&worker::run, this) {}

worker::~worker() {
    {
        std::lock_guard<std::mutex> hold(lock);
        stopping = true;
    }
    changed.notify_all();
    thread.join();
}

bool worker::add(job work) {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return jobs.size() < depth || failed; });
    if (failed) return false;
    jobs.push_back(std::move(work));
    changed.notify_all();
    return true;
}

bool worker::finish(std::string& error) {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return (jobs.empty() && !busy) || failed; });
    if (failed) error = failure;
    return !failed;
}

void worker::run() {
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
        changed.wait(hold, [&] { return !jobs.empty() || stopping; });
        // Reached with no jobs only when stopping, so what was queued before destruction still
        // runs.
        if (jobs.empty()) return;
        job work = std::move(jobs.front());
        jobs.pop_front();
        busy = true;
        hold.unlock();
        std::string error;
        bool ok = work(error);
        hold.lock();
        busy = false;
        if (!ok && !failed) {
            failed = true;
            failure = error;
            jobs.clear();
        }
        changed.notify_all();
    }
}
