// Places texts so that their last byte is the last byte of a readable page followed by an
// inaccessible one: any read past the end of a text faults and ends the test.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string_view>

namespace quillet::testing_support {

class GuardPage {
public:
    GuardPage() {
        page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        void* p =
            mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return;
        base_ = static_cast<char*>(p);
        if (mprotect(base_ + page_, page_, PROT_NONE) != 0) {
            munmap(base_, 2 * page_);
            base_ = nullptr;
        }
    }
    ~GuardPage() {
        if (base_ != nullptr) munmap(base_, 2 * page_);
    }
    GuardPage(const GuardPage&) = delete;
    GuardPage& operator=(const GuardPage&) = delete;

    bool ready() const { return base_ != nullptr; }

    // A copy of `text` (at most one page) that ends right before the inaccessible page.
    std::string_view place(std::string_view text) {
        char* start = base_ + page_ - text.size();
        if (!text.empty()) std::memcpy(start, text.data(), text.size());
        return {start, text.size()};
    }

private:
    std::size_t page_ = 0;
    char* base_ = nullptr;
};

}  // namespace quillet::testing_support
