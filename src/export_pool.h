#pragma once
// Worker threads for the formats that encode parts of a file apart (the GIF's and the WebP's
// frames, the sheet's bands of rows): jobs run in any order on the workers and the format takes
// their results in the order it gave them, so that the file does not depend on how many there are.
#include <cstdint>
#include <functional>

struct holm_export_pool;

struct holm_export_job {
    std::function<void()> run;
    bool done; // set by the pool once run has returned
};

// threads workers; with none (or where no thread can start, as in the page's build) every job
// runs on the caller's thread as it is given. Null when out of memory.
holm_export_pool *holm_export_pool_start(int32_t threads);
int32_t holm_export_pool_threads(const holm_export_pool *pool);
// Queues job (the caller keeps it until it is done or the pool has stopped).
void holm_export_pool_give(holm_export_pool *pool, holm_export_job *job);
// Waits until job has run.
void holm_export_pool_wait(holm_export_pool *pool, holm_export_job *job);
// Whether job has run, without waiting.
bool holm_export_pool_done(holm_export_pool *pool, const holm_export_job *job);
// Drops the jobs not yet started, waits for the running ones and ends the workers.
void holm_export_pool_stop(holm_export_pool *pool);
