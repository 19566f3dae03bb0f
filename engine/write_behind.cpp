#include "engine/write_behind.h"

#include <cerrno>
#include <system_error>

namespace vandrel {

WriteBehind::~WriteBehind() {
    if (in_flight_) {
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
        file_ = &file;
        data_ = data;
        length_ = length;
        finished_ = false;
        work_ = true;
    }
    in_flight_ = true;
    wake_.notify_one();
    return true;
}

WriteBehind::Outcome WriteBehind::Wait() {
    if (!in_flight_) {
        return Outcome{};
    }
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return finished_; });
    in_flight_ = false;
    return outcome_;
}

void WriteBehind::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return work_ || stop_; });
        if (!work_) {
            return;
        }
        work_ = false;
        File* const file = file_;
        const char* const data = data_;
        const std::size_t length = length_;
        lock.unlock();
        Outcome outcome;
        outcome.ok = file->Write(data, length, &outcome.accepted);
        outcome.error = outcome.ok ? 0 : errno;
        lock.lock();
        outcome_ = outcome;
        finished_ = true;
        done_.notify_one();
    }
}

}  // namespace vandrel
