// SPDX-License-Identifier: MIT
// The error-diffusion kernels as published, as data.
#include "core/imaging/dither/reduction.h"

namespace kpx {

namespace {

// The published kernels. dx counts in scan direction, so a right-to-left row mirrors them.
constexpr DiffusionTap kFloydSteinberg[] = {
    {1, 0, 7},
    {-1, 1, 3}, {0, 1, 5}, {1, 1, 1},
};
// The weights add up to the divisor listed for this kernel in kKernels: 12 in the current row, 20
// in the next and 10 below it make 42, so an errorScale of 1 passes on the whole error. Change a
// weight and the divisor has to follow.
constexpr DiffusionTap kStucki[] = {
    {1, 0, 8}, {2, 0, 4},
    {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2},
    {-2, 2, 1}, {-1, 2, 2}, {0, 2, 4}, {1, 2, 2}, {2, 2, 1},
};
constexpr DiffusionTap kBurkes[] = {
    {1, 0, 8}, {2, 0, 4},
    {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2},
};
constexpr DiffusionTap kSierra[] = {
    {1, 0, 5}, {2, 0, 3},
    {-2, 1, 2}, {-1, 1, 4}, {0, 1, 5}, {1, 1, 4}, {2, 1, 2},
    {-1, 2, 2}, {0, 2, 3}, {1, 2, 2},
};
// There is no tap at {1, 0}, so run_diffusion leaves its carry at zero and sends all twelve taps
// through the error rows. They reach three rows down and three pixels sideways, which kMaxReach
// has to cover.
constexpr DiffusionTap kStevensonArce[] = {
    {2, 0, 32},
    {-3, 1, 12}, {-1, 1, 26}, {1, 1, 30}, {3, 1, 16},
    {-2, 2, 12}, {0, 2, 26}, {2, 2, 12},
    {-3, 3, 5}, {-1, 3, 12}, {1, 3, 12}, {3, 3, 5},
};
constexpr DiffusionTap kJarvisJudiceNinke[] = {
    {1, 0, 7}, {2, 0, 5},
    {-2, 1, 3}, {-1, 1, 5}, {0, 1, 7}, {1, 1, 5}, {2, 1, 3},
    {-2, 2, 1}, {-1, 2, 3}, {0, 2, 5}, {1, 2, 3}, {2, 2, 1},
};

// Indexed by DitherMethod.
constexpr std::array<DiffusionKernel, kDitherMethodCount> kKernels = {{
    {1, {}},
    {16, kFloydSteinberg},
    {42, kStucki},
    {32, kBurkes},
    {32, kSierra},
    {200, kStevensonArce},
    {48, kJarvisJudiceNinke},
    {1, {}},
}};

} // namespace

namespace dither_detail {

const DiffusionKernel &kernel_of(DitherMethod method)
{
    // The reference points into static data, so it stays valid after the call.
    return kKernels[size_t(dither_method_of(int(method)))];
}

} // namespace dither_detail

DiffusionKernel diffusion_kernel(DitherMethod method)
{
    return kKernels[int(dither_method_of(int(method)))];
}

} // namespace kpx
