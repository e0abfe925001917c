#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

// A fixed set of worker threads that run queued work items in the order they were queued.
// Submit may be called from any thread. The destructor finishes the queued items and joins.
class ThreadPool {
  public:
    explicit ThreadPool(int threadCount = 4);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void Submit(std::function<void()> work);

    // The pool the recognizers take their workers from.
    static ThreadPool& Shared();

  private:
    void Run();

    std::vector<std::thread> m_threads;
    // Guarded by m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    bool m_stopping = false;
};

}  // namespace platform
