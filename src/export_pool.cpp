#include "export_pool.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

struct holm_export_pool {
    std::mutex lock;
    std::condition_variable work, finished;
    std::deque<holm_export_job *> todo;
    std::vector<std::thread> workers;
    bool stopping = false;
};

static void _holm_export_pool_work(holm_export_pool *pool) {
    std::unique_lock<std::mutex> hold(pool->lock);
    for (;;) {
        pool->work.wait(hold, [&] { return pool->stopping || !pool->todo.empty(); });
        if (pool->todo.empty()) return; // stopping
        holm_export_job *job = pool->todo.front();
        pool->todo.pop_front();
        hold.unlock();
        job->run();
        hold.lock();
        job->done = true;
        pool->finished.notify_all();
    }
}

holm_export_pool *holm_export_pool_start(int32_t threads) {
    auto *pool = new (std::nothrow) holm_export_pool();
    if (!pool) return nullptr;
    try {
        for (int32_t i = 0; i < threads; i++)
            pool->workers.emplace_back(_holm_export_pool_work, pool);
    } catch (const std::exception &) {} // fewer workers, or the caller's thread alone
    return pool;
}

int32_t holm_export_pool_threads(const holm_export_pool *pool) {
    return (int32_t)pool->workers.size();
}

void holm_export_pool_give(holm_export_pool *pool, holm_export_job *job) {
    job->done = false;
    if (pool->workers.empty()) {
        job->run();
        job->done = true;
        return;
    }
    {
        std::lock_guard<std::mutex> hold(pool->lock);
        pool->todo.push_back(job);
    }
    pool->work.notify_one();
}

void holm_export_pool_wait(holm_export_pool *pool, holm_export_job *job) {
    if (pool->workers.empty()) return;
    std::unique_lock<std::mutex> hold(pool->lock);
    pool->finished.wait(hold, [&] { return job->done; });
}

bool holm_export_pool_done(holm_export_pool *pool, const holm_export_job *job) {
    std::lock_guard<std::mutex> hold(pool->lock);
    return job->done;
}

void holm_export_pool_stop(holm_export_pool *pool) {
    if (!pool) return;
    {
        std::lock_guard<std::mutex> hold(pool->lock);
        pool->stopping = true;
        pool->todo.clear();
    }
    pool->work.notify_all();
    for (std::thread &t : pool->workers)
        t.join();
    delete pool;
}
