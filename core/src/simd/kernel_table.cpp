#include "simd/kernel_table.h"

#include <array>

namespace quillet {

// Each kernel source defines its table; only this file needs to name them.
namespace kernels {
namespace scalar {
extern const Kernel kernel;
}
#if QUILLET_X86_KERNELS
namespace sse2 {
extern const Kernel kernel;
}
namespace avx2 {
extern const Kernel kernel;
}
#endif
}  // namespace kernels

namespace {

struct KernelList {
    std::array<const Kernel*, 3> kernels{};
    std::size_t size = 0;

    void add(const Kernel& kernel) noexcept { kernels[size++] = &kernel; }
};

KernelList detect_supported() noexcept {
    KernelList list;
#if QUILLET_X86_KERNELS
    // Needed when this runs from a static initializer, before the runtime's own one may have.
    __builtin_cpu_init();
    // The AVX2 check covers the operating system's support of the 256-bit registers as well.
    // The kernel also counts, scans and shifts bits with POPCNT, BMI1 and BMI2, which some
    // virtual machines hide even where they show AVX2.
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
        __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2")) {
        list.add(kernels::avx2::kernel);
    }
    list.add(kernels::sse2::kernel);
#endif
    list.add(kernels::scalar::kernel);
    return list;
}

const KernelList& supported() noexcept {
    static const KernelList list = detect_supported();
    return list;
}

}  // namespace

namespace kernel_detail {
// Until the initializer below runs, the scalar kernel, which every processor can run.
constinit const Kernel* active = &kernels::scalar::kernel;

// The choice is made once, as the library loads.
[[maybe_unused]] const bool chosen = (active = supported().kernels[0], true);
}  // namespace kernel_detail

std::span<const Kernel* const> supported_kernels() noexcept {
    const KernelList& list = supported();
    return {list.kernels.data(), list.size};
}

void use_kernel(const Kernel& kernel) noexcept { kernel_detail::active = &kernel; }

}  // namespace quillet
