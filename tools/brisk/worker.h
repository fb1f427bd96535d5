// One thread beside the caller that runs jobs in the order they were given: the tools hand it the
// work on finished frames (encoding, writing) while they draw the next ones. At most `depth` jobs
// wait, so a slow job holds the caller back instead of piling up frames. After a job has failed the
// rest are dropped and its message is kept.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

struct worker {
    using job = std::function<bool(std::string& error)>; // false with a message: failed

    explicit worker(size_t depth);
    ~worker(); // finishes the jobs given
    // Queues a job, waiting while `depth` are queued. False once a job has failed.
    bool add(job work);
    // Runs every queued job to its end; false with the first failure's message.
    bool finish(std::string& error);

  private:
    void run();
    size_t depth;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<job> jobs;
    bool busy = false, stopping = false, failed = false;
    std::string failure;
    std::thread thread;
};
