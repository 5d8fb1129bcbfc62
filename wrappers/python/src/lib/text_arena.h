// Owned copies of many texts (UTF-8 bytes or a str's code units), packed into large blocks:
// one allocation per megabyte of text instead of one per text. A copy stays valid while the
// arena lives.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace quillet::python {

class TextArena {
public:
    // Copies `text` into the arena and returns the copy.
    std::string_view copy(std::string_view text) {
        return {static_cast<const char*>(copy_bytes(text.data(), text.size(), 1)), text.size()};
    }

    // Copies `count` code units into the arena, aligned for their width, and returns the copy.
    template <class Unit>
    std::span<const Unit> copy(const Unit* units, std::size_t count) {
        static_assert(alignof(Unit) <= alignof(std::max_align_t));
        const void* copy = copy_bytes(units, count * sizeof(Unit), alignof(Unit));
        return {static_cast<const Unit*>(copy), count};
    }

private:
    static constexpr std::size_t kBlockSize = std::size_t{1} << 20;

    // `alignment` is a power of two; a new block is aligned for any type.
    const void* copy_bytes(const void* data, std::size_t size, std::size_t alignment) {
        std::size_t padding = -reinterpret_cast<std::uintptr_t>(cursor_) & (alignment - 1);
        if (padding + size > room_) {
            start_block(size);
            padding = 0;
        }
        char* copy = cursor_ + padding;
        if (size != 0) std::memcpy(copy, data, size);
        cursor_ = copy + size;
        room_ -= padding + size;
        return copy;
    }

    // A text longer than a block gets a block of its own size.
    void start_block(std::size_t at_least) {
        const std::size_t size = std::max(kBlockSize, at_least);
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
        cursor_ = blocks_.back().get();
        room_ = size;
    }

    std::vector<std::unique_ptr<char[]>> blocks_;
    char* cursor_ = nullptr;
    std::size_t room_ = 0;
};

}  // namespace quillet::python
