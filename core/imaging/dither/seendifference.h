// SPDX-License-Identifier: MIT
// The difference the eye sees between Best's result and its source, kept up to date while the
// search changes pixels. Internal to core/imaging.
#pragma once

#include "core/imaging/dither/perceptualmodel.h"

#include <cstddef>
#include <vector>

namespace kpx::dither_detail {

// For each view v of the model and pixel q: the blurred difference e_v(q) and
// f_v(q) = weight_v A(q) e_v(q), one plane per channel, where A(q) is the view's CIEDE2000 form
// (EyeModel) at the blurred source there. What the search lowers is sum_v sum_q e_v(q)^T weight_v A(q) e_v(q);
// a change of one pixel moves e and f only within the kernels' reach around it.
class SeenDifference {
public:
    // `difference` is result minus source in the opponent channels, unblurred.
    using Forms = std::array<std::vector<Sym>, 2>;
    SeenDifference(const EyeModel &model, int w, int h, Forms forms, const Planes &difference);

    // sum_v sum_q K_v,c(q - p) f_v,c(q) for the pixel (px, py) and, when `pair`, the one under
    // it: half the linear term of the gain per unit change of each.
    void pull(int px, int py, bool pair, Opponent &upper, Opponent &lower) const;
    // The pixel (px, py) changes by d.
    void add(int px, int py, const Opponent &d);
    // f afresh from e, so that rounding does not pile up over the passes.
    void refresh();
    const Sym &form(size_t which, size_t p) const { return form_[which][p]; }

private:
    struct View {
        Planes e, f;
    };
    size_t at(int x, int y) const { return size_t(y) * size_t(w_) + size_t(x); }
    void add_rows(const KernelSet &k, View &view, int px, int py, const Opponent &d);

    const EyeModel &model_;
    int w_, h_;
    Forms form_;
    // Per form: xx, xy, xz, yy, yz, zz, so that rows run in step.
    std::array<std::array<std::vector<float>, 6>, 2> formPlanes_;
    std::vector<View> views_;
};

} // namespace kpx::dither_detail
