/*
 * Runs submitted functions on threads that share one queue; destruction sets a flag, wakes them
 * all and joins them.
 */
#include "platform/thread_pool.h"

#include <algorithm>

namespace platform {

ThreadPool::ThreadPool(int threadCount) {
    threadCount = std::max(1, threadCount);
    for (int i = 0; i < threadCount; ++i) {
        m_threads.emplace_back([this] { Run(); });
    }
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (auto& thread : m_threads) {
        thread.join();
    }
}

void ThreadPool::Submit(std::function<void()> work) {
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(work));
    }
    m_wake.notify_one();
}

void ThreadPool::Run() {
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            // Waking to an empty queue means the pool is stopping; while items remain they are
            // still run.
            if (m_queue.empty()) {
                return;
            }
            work = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // The lock is released by now, so other workers can take items and the work may itself
        // call Submit.
        work();
    }
}

ThreadPool& ThreadPool::Shared() {
    static ThreadPool shared(4);
    return shared;
}

}  // namespace platform
