// A process-wide list of released objects of one class, for short-lived entities made many times
// a second (explosions, rockets). Take gives the last released object or a new one; Release
// keeps the object for reuse. Pooled objects are never freed.
#pragma once

#include <mutex>
#include <vector>

template <typename T>
class InstancePool {
public:
    // The last released object, or null when the pool is empty.
    T* Take() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (free_.empty()) return nullptr;
        T* object = free_.back();
        free_.pop_back();
        return object;
    }
    void Release(T* object) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (T* kept : free_)
            if (kept == object) return;
        free_.push_back(object);
    }
    int Count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<int>(free_.size());
    }

private:
    std::mutex mutex_;
    std::vector<T*> free_;
};
