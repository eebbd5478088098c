// Owning holders for GLib objects and the one place where a GError becomes
// an Error. Header-only: both the executable and the toolkit module use it,
// and neither may carry a second compiled copy of the other's code.
#pragma once

#include <glib-object.h>

#include <string>
#include <string_view>
#include <utility>

#include "util/result.hpp"

namespace velvinor::gtk {

// One strong reference to a GObject. Not copyable: a second owner takes its
// own reference with `ref`.
template <class T>
class GObjectPtr {
public:
    GObjectPtr() = default;
    GObjectPtr(const GObjectPtr&) = delete;
    GObjectPtr& operator=(const GObjectPtr&) = delete;
    GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr&& other) noexcept {
        if (this != &other) {
            reset();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    ~GObjectPtr() { reset(); }

    // Takes over a reference the caller owns (a "transfer full" result). A
    // floating reference is sunk, so the holder always owns a real one.
    static GObjectPtr adopt(T* object) {
        GObjectPtr held;
        if (object != nullptr && g_object_is_floating(object)) g_object_ref_sink(object);
        held.object_ = object;
        return held;
    }
    // Adds a reference of its own to an object someone else owns.
    static GObjectPtr ref(T* object) {
        GObjectPtr held;
        held.object_ = object != nullptr ? static_cast<T*>(g_object_ref_sink(object)) : nullptr;
        return held;
    }

    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

    void reset() {
        if (T* object = std::exchange(object_, nullptr)) g_object_unref(object);
    }

private:
    T* object_ = nullptr;
};

// The Error for a failed GLib call; frees `error`. `fallback` is the text
// when GLib gave no error at all.
inline Error error_from(GError* error, std::string_view fallback) {
    if (error == nullptr) return Error{std::string(fallback)};
    Error result{error->message != nullptr ? error->message : std::string(fallback)};
    g_error_free(error);
    return result;
}

// A string GLib hands over (transfer full), freed on scope exit.
class GCharPtr {
public:
    explicit GCharPtr(gchar* text) : text_(text) {}
    GCharPtr(const GCharPtr&) = delete;
    GCharPtr& operator=(const GCharPtr&) = delete;
    ~GCharPtr() { g_free(text_); }

    const gchar* get() const { return text_; }

private:
    gchar* text_;
};

}  // namespace velvinor::gtk
