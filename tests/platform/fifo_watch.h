// Bounds a test in which a program must never open a FIFO it finds in a folder: opening one for
// writing waits for a reader for ever. Should the test still run after `limit`, the watch opens
// the FIFO's reading end and drains it, so that a program stuck in that open goes on and ends,
// and the test fails (Released()) rather than hangs.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace test {

class FifoWatch {
  public:
    explicit FifoWatch(std::string path, std::chrono::seconds limit = std::chrono::seconds(10))
        : path_(std::move(path)), thread_([this, limit] { Watch(limit); }) {}
    ~FifoWatch() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        stop_.notify_all();
        thread_.join();
    }
    FifoWatch(const FifoWatch&) = delete;
    FifoWatch& operator=(const FifoWatch&) = delete;

    // True once the watch had to open the FIFO: something was waiting in it.
    bool Released() const { return released_; }

  private:
    void Watch(std::chrono::seconds limit) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (stop_.wait_for(lock, limit, [this] { return stopping_; })) return;
        const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return;
        released_ = true;
        // Keeps a reader there, and the pipe empty, until the test is over.
        char sink[4096];
        while (!stop_.wait_for(lock, std::chrono::milliseconds(10), [this] { return stopping_; })) {
            while (read(fd, sink, sizeof sink) > 0) {
            }
        }
        close(fd);
    }

    std::string path_;
    std::mutex mutex_;
    std::condition_variable stop_;
    bool stopping_ = false;
    std::atomic<bool> released_{false};
    std::thread thread_;
};

}  // namespace test
