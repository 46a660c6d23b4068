#pragma once
// A first-in first-out queue on one growable ring of slots. Unlike std::deque it keeps its
// storage when it empties and refills, so a queue in steady use allocates nothing. The ring's
// size is a power of two (8, then doubled), so positions wrap with a mask, not a division.

#include <cstddef>
#include <utility>
#include <vector>

namespace clientcore {

template <class T>
class RingQueue {
public:
    bool empty() const { return count_ == 0; }
    size_t size() const { return count_; }

    T& operator[](size_t i) { return slots_[(head_ + i) & (slots_.size() - 1)]; }
    // The last element; the queue must not be empty.
    T& back() { return (*this)[count_ - 1]; }

    // The ring grows before the value is taken, so a growth that fails leaves both the queue
    // and the value as they were.
    template <class U>
    void push_back(U&& value) {
        if (count_ == slots_.size()) {
            Grow();
        }
        slots_[(head_ + count_) & (slots_.size() - 1)] = std::forward<U>(value);
        ++count_;
    }

    // Makes room for `count` elements, so that pushes up to that size allocate nothing.
    void reserve(size_t count) {
        while (slots_.size() < count) {
            Grow();
        }
    }

    // Removes and returns the first element; the queue must not be empty.
    T pop_front() {
        T value = std::move(slots_[head_]);
        slots_[head_] = T();
        head_ = (head_ + 1) & (slots_.size() - 1);
        --count_;
        return value;
    }

private:
    void Grow() {
        std::vector<T> next(slots_.empty() ? 8 : slots_.size() * 2);
        for (size_t i = 0; i < count_; ++i) {
            next[i] = std::move((*this)[i]);
        }
        slots_ = std::move(next);
        head_ = 0;
    }

    std::vector<T> slots_;
    size_t head_ = 0;
    size_t count_ = 0;
};

}  // namespace clientcore
