// Bytes that are written before they are read: a buffer whose capacity is
// handed out uninitialised, for output that is built in place and then
// handed on (the table document and its plain text, on their way to the
// pasteboard). std::string would zero its whole size first, and C++20 has
// no way to size one without writing it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace velvinor::util {

class ByteBuffer {
public:
    ByteBuffer() = default;

    // Room for `capacity` bytes, none of them initialised, and size 0. The
    // memory of a buffer that went away recently is used again when it is
    // large enough, so that output of about the same size, built again and
    // again, lands in memory that is already mapped. Throws std::bad_alloc.
    static ByteBuffer with_capacity(std::size_t capacity);

    // A copy of `bytes`; mostly for tests and for callers that have a string.
    static ByteBuffer copy_of(std::string_view bytes);

    ByteBuffer(ByteBuffer&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)),
          release_(std::exchange(other.release_, nullptr)) {}
    ByteBuffer& operator=(ByteBuffer&& other) noexcept {
        if (this != &other) {
            reset();
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
            capacity_ = std::exchange(other.capacity_, 0);
            release_ = std::exchange(other.release_, nullptr);
        }
        return *this;
    }
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ~ByteBuffer() { reset(); }

    char* data() { return data_; }
    const char* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }

    // Marks the first `size` bytes, which the caller has written, as the
    // content; at most the capacity.
    void set_size(std::size_t size) { size_ = size < capacity_ ? size : capacity_; }

    std::string_view view() const { return {data_, size_}; }
    std::string to_string() const { return std::string(view()); }

    friend bool operator==(const ByteBuffer& a, std::string_view b) { return a.view() == b; }

    // Lets go of the memory; the buffer is empty afterwards.
    void reset() {
        if (data_ != nullptr) release_(data_, capacity_);
        data_ = nullptr;
        size_ = capacity_ = 0;
        release_ = nullptr;
    }

private:
    // The memory goes back through the function of the code that took it:
    // the toolkit module on Linux, which links none of the shell's code,
    // lets go of buffers that the program filled.
    using Release = void (*)(char* data, std::size_t capacity);

    ByteBuffer(char* data, std::size_t capacity, Release release)
        : data_(data), capacity_(capacity), release_(release) {}

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    Release release_ = nullptr;
};

}  // namespace velvinor::util
