// Owned copies of many texts, packed into large blocks: one allocation per megabyte of
// text instead of one per text. A copy stays valid while the arena lives.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace quillet::python {

class TextArena {
public:
    // Copies `text` into the arena and returns the copy.
    std::string_view copy(std::string_view text) {
        if (text.size() > room_) start_block(text.size());
        char* copy = cursor_;
        if (!text.empty()) std::memcpy(copy, text.data(), text.size());
        cursor_ += text.size();
        room_ -= text.size();
        return {copy, text.size()};
    }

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
    char* cursor_ = nullptr;
    std::size_t room_ = 0;
};

}  // namespace quillet::python
