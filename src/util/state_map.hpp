#pragma once

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace velvinor::util {

// Application-wide state, at most one value of each type. The second-start
// hand-over reads it from its own thread, so lookups and stores are locked;
// the values themselves guard their own data.
class StateMap {
public:
    template <class T>
    void manage(std::shared_ptr<T> value) {
        manage(std::type_index(typeid(T)), std::move(value));
    }

    // `value` must point to an object of the type `type` names.
    void manage(std::type_index type, std::shared_ptr<void> value) {
        std::lock_guard lock(mutex_);
        values_.insert_or_assign(type, std::move(value));
    }

    // Null when no value of type T was stored.
    template <class T>
    std::shared_ptr<T> get() const {
        std::lock_guard lock(mutex_);
        auto found = values_.find(std::type_index(typeid(T)));
        if (found == values_.end()) return nullptr;
        return std::static_pointer_cast<T>(found->second);
    }

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace velvinor::util
