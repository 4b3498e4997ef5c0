// The raster workers: threads that take bands of a draw's rows beside the calling thread. Their number is
// a setting (TN_D3D9_THREADS, 1 to 16, 2 by default, the caller included); every draw waits for its bands,
// so locks, read-backs and presents always see whole draws.
#include "platform/d3d9/pd3draster.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

namespace {

// Threads sleep on m_start between runs and are kept for later ones; m_mutex guards the fields
// both sides use, but jobs run outside it.
class CWorkers {
public:
    ~CWorkers() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_start.notify_all();
        for (std::thread &thread : m_threads) thread.join();
    }

    // Band 0 runs on the caller and band i on thread i, so 4 bands need 3 threads. The job and
    // counters are single fields, so runs must not overlap.
    void Run(u32 bands, const std::function<void(u32)> &job) {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (m_threads.size() + 1 < bands) {
            const u32 index = (u32)m_threads.size() + 1;
            m_threads.emplace_back([this, index] { Work(index); });
        }
        m_job = &job;
        m_bands = bands;
        m_pending = bands - 1;
        // A thread compares this with the last value it saw, so a stray wake-up runs no band
        // twice.
        ++m_generation;
        lock.unlock();
        m_start.notify_all();
        job(0);
        lock.lock();
        // The job is held by pointer only, so it must outlive the last band.
        m_done.wait(lock, [this] { return m_pending == 0; });
        m_job = nullptr;
    }

private:
    void Work(u32 index) {
        pthread_setname_np(pthread_self(), "Pd3dRaster");
        // Run holds the lock from creating a thread to raising the generation, so 0 never matches
        // a new thread's first run.
        u64 seen = 0;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_start.wait(lock, [&] { return m_stop || m_generation != seen; });
            if (m_stop) return;
            seen = m_generation;
            // Threads left from a wider run sit out; m_pending does not count them.
            if (index >= m_bands) continue;
            const std::function<void(u32)> *job = m_job;
            lock.unlock();
            (*job)(index);
            lock.lock();
            if (--m_pending == 0) m_done.notify_one();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_start, m_done;
    std::vector<std::thread> m_threads;
    const std::function<void(u32)> *m_job = nullptr;
    u32 m_bands = 0;
    u32 m_pending = 0;
    u64 m_generation = 0;
    bool m_stop = false;
};

} // namespace

namespace {
u32 s_testThreads;
}

void Pd3dTestSetRasterThreads(u32 threads) {
    // 0 returns to the environment setting.
    s_testThreads = threads > 16 ? 16 : threads;
}

u32 Pd3dRasterThreads() {
    if (s_testThreads) return s_testThreads;
    static const u32 threads = [] {
        const char *setting = getenv("TN_D3D9_THREADS");
        const int value = setting ? atoi(setting) : 2;
        // Text that is no number reads as 0 and so gives 1.
        return (u32)(value < 1 ? 1 : value > 16 ? 16 : value);
    }();
    return threads;
}

void Pd3dParallel(u32 bands, const std::function<void(u32)> &job) {
    if (bands <= 1) {
        job(0);
        return;
    }
    static CWorkers workers;
    workers.Run(bands, job);
}
