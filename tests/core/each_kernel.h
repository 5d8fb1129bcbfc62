// Runs a test once per kernel the machine supports (simd/kernel_table.h): the fixture makes the
// parameter's kernel the active one, so the public operations and fast_is_valid run on it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "simd/kernel_table.h"

namespace quillet::testing_support {

inline void use_best_kernel() { quillet::use_kernel(*quillet::supported_kernels().front()); }

inline const auto kEveryKernel = ::testing::ValuesIn(quillet::supported_kernels());

// For tests whose parameter is the kernel alone.
class EachKernel : public ::testing::TestWithParam<const quillet::Kernel*> {
protected:
    void SetUp() override { quillet::use_kernel(*GetParam()); }
    void TearDown() override { use_best_kernel(); }
    const quillet::Kernel& kernel() const { return *GetParam(); }
};

// For tables: every row on every kernel.
template <class Row>
class EachKernelRow : public ::testing::TestWithParam<std::tuple<const quillet::Kernel*, Row>> {
protected:
    void SetUp() override { quillet::use_kernel(*std::get<0>(this->GetParam())); }
    void TearDown() override { use_best_kernel(); }
    const Row& row() const { return std::get<1>(this->GetParam()); }
};

// Test names that end in the kernel's name ("/avx2"), so one kernel's tests can be picked;
// tables name their rows with case_name.h's kernel_and_named_by ("/avx2_empty_label").
inline std::string kernel_name(const ::testing::TestParamInfo<const quillet::Kernel*>& info) {
    return std::string(info.param->name);
}

}  // namespace quillet::testing_support
