// Writes done on a thread of their own, in order, while the caller goes on, so that the
// system's copy of full output buffers overlaps the making of the next ones.
//
//     WriteBehind writer;
//     writer.Start(file, buffer, length);   // queued; buffer is now the writer's
//     ...                                   // fill other buffers, Start them too
//     const WriteBehind::Outcome done = writer.Wait();   // the oldest is the caller's again
//
// Contract:
// - Up to kDepth writes may be in flight (started and not yet waited for). Start requires
//   fewer; the bytes and the file must stay valid and untouched by the caller until the Wait
//   that returns that write's outcome, and no other thread may use the file meanwhile.
// - The writes reach the file in the order started. Once one fails, the ones queued behind
//   it are not attempted: they come back failed with ECANCELED and nothing accepted. The next
//   Start after every outcome has been collected starts afresh.
// - Wait returns the outcome of the oldest write in flight, waiting for it as needed; with
//   none in flight it returns at once (ok, nothing accepted).
// - The thread is started by the first Start and ends with the object; the destructor waits
//   for the writes in flight.
// - Signals raised by a write (SIGPIPE, SIGXFSZ) are raised on the writer's thread, which
//   under their default actions ends the process as it would on the caller's.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

#include "platform/file.h"

namespace vandrel {

class WriteBehind {
  public:
    // Four buffers in flight let the writer hold about a chunk's worth of output while the
    // caller maps and copies the next chunk, so it does not run dry meanwhile (two measured
    // about 8% slower per gigabyte).
    static constexpr int kDepth = 4;

    struct Outcome {
        bool ok = true;            // every byte was written
        std::size_t accepted = 0;  // bytes the file took, on failure too
        int error = 0;             // errno of a failure
    };

    WriteBehind() = default;
    ~WriteBehind();
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // Queues data[0, length) to be written to `file` (File::Write). False when the thread
    // cannot be started (the caller then writes itself); nothing is queued.
    bool Start(File& file, const char* data, std::size_t length);

    // The outcome of the oldest write in flight.
    Outcome Wait();

    // Writes started and not yet waited for.
    int InFlight() const { return in_flight_; }

  private:
    struct Job {
        File* file = nullptr;
        const char* data = nullptr;
        std::size_t length = 0;
        Outcome outcome;
        bool done = false;
    };

    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::thread thread_;
    // Guarded by mutex_: jobs_[(head_ + i) % kDepth] for i < count_ are in flight, the first
    // taken_ of them taken up by the thread.
    Job jobs_[kDepth];
    int head_ = 0;
    int count_ = 0;
    int taken_ = 0;
    bool failed_ = false;  // a write in flight failed: the ones behind it are cancelled
    bool stop_ = false;
    int in_flight_ = 0;  // the caller's count, kept outside the lock
};

}  // namespace vandrel
