#pragma once
// A painter clock for tests: time moves only by the waits the painters plan, which it records;
// a wait without limit is a real one.
#include <cstdint>
#include <mutex>
#include <vector>

#include "gif/gif_painter.h"
#include "platform/thread.h"

namespace zapic::test {

class RecordingClock : public TPainterClock {
public:
    explicit RecordingClock(uint32_t start = 1000) : now_(start) {}
    uint32_t Now() override {
        std::lock_guard lock(m_);
        return now_;
    }
    bool WaitWake(TEvent& wake, int ms) override {
        {
            std::lock_guard lock(m_);
            waits_.push_back(ms);
            if (ms >= 0) {
                now_ += uint32_t(ms);
                return false;
            }
        }
        return wake.WaitFor(-1) == TWaitResult::wrSignaled;
    }
    void Sleep(int ms) override {
        std::lock_guard lock(m_);
        if (ms > 0) now_ += uint32_t(ms);
    }
    std::vector<int> Waits() {
        std::lock_guard lock(m_);
        return waits_;
    }
    void Forget() {
        std::lock_guard lock(m_);
        waits_.clear();
    }

private:
    std::mutex m_;
    uint32_t now_;
    std::vector<int> waits_;
};

} // namespace zapic::test
