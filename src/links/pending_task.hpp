#pragma once

#include <mutex>
#include <optional>

#include "url/url.hpp"

namespace velvinor {

// A task address waiting for the window `main`. The second-start hand-over
// stores from its own thread while the setup step takes on the main thread.
class PendingTask {
public:
    // Holds the lock for as long as it lives.
    class Guard {
    public:
        explicit Guard(PendingTask& owner) : owner_(owner), lock_(owner.mutex_) {}

        std::optional<url::Url> take() { return std::exchange(owner_.address_, std::nullopt); }
        // Replaces whatever waited before.
        void store(url::Url address) { owner_.address_ = std::move(address); }

    private:
        PendingTask& owner_;
        std::lock_guard<std::mutex> lock_;
    };

    Guard lock() { return Guard(*this); }
    std::optional<url::Url> take() { return lock().take(); }

private:
    std::mutex mutex_;
    std::optional<url::Url> address_;
};

}  // namespace velvinor
