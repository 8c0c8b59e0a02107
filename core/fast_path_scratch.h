// Scratch storage of the fast paths, local to one call.
#ifndef QEL_CORE_FAST_PATH_SCRATCH_H
#define QEL_CORE_FAST_PATH_SCRATCH_H

#include <cstddef>
#include <memory>

// Scratch on the stack up to these sizes, on the heap beyond: one entry per
// display element (or per capacity size) for every display an experiment
// shows, and one per subset of a list of up to 9 elements, where the heap
// allocation would cost as much as the work.
constexpr std::size_t SCRATCH_STACK_ELEMENTS = 64;
constexpr std::size_t SCRATCH_STACK_SUBSETS = 512;

// Scratch of n entries, on the stack while n is small.
template <class T, std::size_t N>
class tScratch {
public:
    explicit tScratch(std::size_t n) {
        if (n > N) {
            heap_.reset(new T[n]);
            p_ = heap_.get();
        } else {
            p_ = local_;
        }
    }
    tScratch(const tScratch&) = delete;  // p_ may point into local_
    tScratch& operator=(const tScratch&) = delete;
    T* data() { return p_; }
    const T* data() const { return p_; }
    T& operator[](std::size_t i) { return p_[i]; }
    const T& operator[](std::size_t i) const { return p_[i]; }

private:
    T local_[N];
    std::unique_ptr<T[]> heap_;
    T* p_;
};

#endif
