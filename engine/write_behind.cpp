/*
 * Carries out a caller's writes on one background thread, through a ring of kDepth job slots.
 * Start fills the slot behind those in flight, Run takes slots in the same order, and Wait frees
 * the oldest. The ring is shared under mutex_, while in_flight_ is touched on the caller's side
 * alone.
 */
#include "engine/write_behind.h"

#include <cerrno>
#include <system_error>

namespace vandrel {

WriteBehind::~WriteBehind() {
    while (in_flight_ > 0) {
        Wait();
    }
    if (thread_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
}

bool WriteBehind::Start(File& file, const char* data, std::size_t length) {
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            return false;
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A failure lasts until the ring is empty, so a write started while an older one is still
        // uncollected is cancelled too.
        if (count_ == 0) {
            failed_ = false;
        }
        Job& job = jobs_[(head_ + count_) % kDepth];
        job.file = &file;
        job.data = data;
        job.length = length;
        job.outcome = Outcome{};
        job.done = false;
        ++count_;
    }
    ++in_flight_;
    wake_.notify_one();
    return true;
}

WriteBehind::Outcome WriteBehind::Wait() {
    if (in_flight_ == 0) {
        return Outcome{};
    }
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return jobs_[head_].done; });
    const Outcome outcome = jobs_[head_].outcome;
    head_ = (head_ + 1) % kDepth;
    --count_;
    --taken_;
    --in_flight_;
    return outcome;
}

void WriteBehind::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return taken_ < count_ || stop_; });
        if (taken_ == count_) {
            return;  // stopped, nothing left
        }
        Job& job = jobs_[(head_ + taken_) % kDepth];
        ++taken_;
        Outcome outcome;
        if (failed_) {
            outcome.ok = false;
            outcome.error = ECANCELED;
        } else {
            // Released so that Start and Wait can go on during the write. The reference stays good
            // even if Wait moves head_ meanwhile, because this slot is not freed before done is
            // set.
            lock.unlock();
            outcome.ok = job.file->Write(job.data, job.length, &outcome.accepted);
            outcome.error = outcome.ok ? 0 : errno;
            lock.lock();
            failed_ = !outcome.ok;
        }
        job.outcome = outcome;
        job.done = true;
        done_.notify_one();
    }
}

}  // namespace vandrel
