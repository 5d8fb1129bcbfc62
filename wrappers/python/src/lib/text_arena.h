// Owned copies of many texts, packed into large blocks: one allocation per megabyte of
// text instead of one per text, and views that stay valid while the arena lives.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace quillet::python {

class TextArena {
public:
    void reserve(std::size_t count) { views_.reserve(count); }

    // Copies `text` into the arena.
    void append(std::string_view text) {
        if (text.size() > room_) start_block(text.size());
        char* copy = cursor_;
        if (!text.empty()) std::memcpy(copy, text.data(), text.size());
        cursor_ += text.size();
        room_ -= text.size();
        views_.emplace_back(copy, text.size());
    }

    std::span<const std::string_view> texts() const noexcept { return views_; }

private:
    static constexpr std::size_t kBlockSize = std::size_t{1} << 20;

    // A text longer than a block gets a block of its own size.
    void start_block(std::size_t at_least) {
        const std::size_t size = std::max(kBlockSize, at_least);
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
        cursor_ = blocks_.back().get();
        room_ = size;
    }

    std::vector<std::unique_ptr<char[]>> blocks_;
    std::vector<std::string_view> views_;
    char* cursor_ = nullptr;
    std::size_t room_ = 0;
};

}  // namespace quillet::python
