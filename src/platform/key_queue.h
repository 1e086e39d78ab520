// key_queue.h -- the keyboard buffer between a host's events and read_key
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace textzine {

// A fixed ring of scan codes. It never drops a key: when it is full, a back end stops taking
// events from its host (the window system or the terminal keeps them) until read_key makes room,
// so any number of keys typed ahead arrive in order with bounded memory.
class KeyQueue {
  public:
    static constexpr std::size_t CAPACITY = 1024;

    bool empty() const { return count_ == 0; }
    bool full() const { return count_ == CAPACITY; }
    std::size_t size() const { return count_; }

    // Returns false, and keeps nothing, when the queue is full.
    bool push(std::uint8_t code) {
        if (full()) {
            return false;
        }
        keys_[(head_ + count_) % CAPACITY] = code;
        ++count_;
        return true;
    }

    // The oldest key; the queue must not be empty.
    std::uint8_t pop() {
        const std::uint8_t code = keys_[head_];
        head_ = (head_ + 1) % CAPACITY;
        --count_;
        return code;
    }

  private:
    std::array<std::uint8_t, CAPACITY> keys_{};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

} // namespace textzine
