// One write at a time, done on a thread of its own while the caller goes on, so that the
// system's copy of a full output buffer overlaps the making of the next one.
//
//     WriteBehind writer;
//     writer.Start(file, buffer, length);   // the thread writes; buffer is now the writer's
//     ...                                   // fill another buffer
//     const WriteBehind::Outcome done = writer.Wait();   // buffer is the caller's again
//
// Contract:
// - Start requires that no write is in flight (Wait was called since the last Start). The
//   bytes and the file must stay valid and untouched by the caller until Wait returns, and no
//   other thread may use the file meanwhile.
// - Wait returns at once when nothing is in flight (with ok true and nothing accepted).
// - The thread is started by the first Start and ends with the object; the destructor waits
//   for a write in flight.
// - Signals raised by the write (SIGPIPE, SIGXFSZ) are raised on the writer's thread, which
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
    struct Outcome {
        bool ok = true;            // every byte was written
        std::size_t accepted = 0;  // bytes the file took, on failure too
        int error = 0;             // errno of a failure
    };

    WriteBehind() = default;
    ~WriteBehind();
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // Starts writing data[0, length) to `file` (File::Write) on the writer's thread. False
    // when the thread cannot be started (the caller then writes itself); nothing is written.
    bool Start(File& file, const char* data, std::size_t length);

    // Waits for the write in flight and returns its outcome.
    Outcome Wait();

    // True while a write started has not been waited for.
    bool InFlight() const { return in_flight_; }

  private:
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::thread thread_;
    File* file_ = nullptr;
    const char* data_ = nullptr;
    std::size_t length_ = 0;
    bool work_ = false;       // a write is waiting for the thread (guarded by mutex_)
    bool finished_ = false;   // the write in flight has completed (guarded by mutex_)
    bool stop_ = false;       // the thread is to end (guarded by mutex_)
    bool in_flight_ = false;  // the caller's view: Start without Wait since
    Outcome outcome_;
};

}  // namespace vandrel
