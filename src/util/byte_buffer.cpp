#include "util/byte_buffer.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

namespace velvinor::util {

namespace {

// Only large buffers are kept for reuse, as many as a table copy has alive
// at once besides the clipboard's: the identifiers' random bytes, the
// document and the plain text. A buffer may go on any
// thread (the clipboard lets go of its content whenever the toolkit does),
// hence the lock.
constexpr std::size_t kept_from = 64 * 1024;
constexpr std::size_t kept_blocks = 3;

struct Block {
    char* data = nullptr;
    std::size_t capacity = 0;
};

class Spare {
public:
    // The smallest kept block that holds `capacity`, or none.
    Block take(std::size_t capacity) {
        const std::lock_guard lock(mutex_);
        Block* best = nullptr;
        for (Block& block : blocks_) {
            if (block.data != nullptr && block.capacity >= capacity &&
                (best == nullptr || block.capacity < best->capacity)) {
                best = &block;
            }
        }
        if (best == nullptr) return {};
        return std::exchange(*best, Block{});
    }

    // Keeps `block` in a free place or in place of a smaller one, which is
    // freed instead; else frees `block`.
    void give(Block block) {
        {
            const std::lock_guard lock(mutex_);
            Block* slot = nullptr;
            for (Block& kept : blocks_) {
                if (kept.data == nullptr) {
                    slot = &kept;
                    break;
                }
                if (kept.capacity < block.capacity && (slot == nullptr || kept.capacity < slot->capacity)) {
                    slot = &kept;
                }
            }
            if (slot != nullptr) std::swap(*slot, block);
        }
        ::operator delete(block.data);
    }

private:
    std::mutex mutex_;
    std::array<Block, kept_blocks> blocks_{};
};

// Never destroyed: a buffer may still go while the program ends, after the
// statics of this file would be gone.
Spare& spare() {
    static Spare* const kept = new Spare;
    return *kept;
}

void give_back(char* data, std::size_t capacity) {
    if (capacity >= kept_from) {
        spare().give(Block{data, capacity});
    } else {
        ::operator delete(data);
    }
}

}  // namespace

ByteBuffer ByteBuffer::with_capacity(std::size_t capacity) {
    if (capacity == 0) return {};
    if (capacity >= kept_from) {
        if (Block block = spare().take(capacity); block.data != nullptr) {
            return ByteBuffer(block.data, block.capacity, give_back);
        }
    }
    // Plain operator new: the bytes stay as the allocator hands them out.
    return ByteBuffer(static_cast<char*>(::operator new(capacity)), capacity, give_back);
}

ByteBuffer ByteBuffer::copy_of(std::string_view bytes) {
    ByteBuffer buffer = with_capacity(bytes.size());
    if (!bytes.empty()) std::memcpy(buffer.data(), bytes.data(), bytes.size());
    buffer.set_size(bytes.size());
    return buffer;
}

}  // namespace velvinor::util
