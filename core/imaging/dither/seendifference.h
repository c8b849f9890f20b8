// SPDX-License-Identifier: MIT
// The difference the eye sees between Best's result and its source, kept up to date while the
// search changes pixels. Internal to core/imaging.
#pragma once

#include "core/imaging/dither/perceptualmodel.h"

#include <cstddef>
#include <vector>

namespace kpx::dither_detail {

// For each view v of the model and pixel q: the blurred difference e_v(q) and
// f_v(q) = weight_v A_v(q) e_v(q), one plane per channel, where A_v(q) is the view's CIEDE2000
// form (EyeModel) at the blurred source there. What the search lowers is
// sum_v sum_q e_v(q)^T weight_v A_v(q) e_v(q); a change of one pixel moves e and f only within
// the kernels' reach around it.
//
// The eye's measure is the mean of the differences, not of their squares: squared, one dot of
// a large difference costs as much as many small ones, and the search would rather darken a
// whole night sky by a little than keep the sparse bright dots that give it its colour. So,
// between passes, the first view's form at a pixel whose difference is larger than
// `linearAbove` (CIEDE2000) is scaled by linearAbove / difference: there the cost grows in
// proportion to the difference (Huber's cost, reached by reweighting between passes).
//
// CIEDE2000 weighs a chroma difference by its two colours' mean chroma (SC grows with it), not
// by the first colour's: a step from a sky's blue to a console blue of twice its chroma costs
// about as much as the step down to grey, although at the sky's own colour the first looks
// twice as large. Weighed at the source, the search traded the blue dots of a light sky for
// grey and teal clumps (the sky turned grey-teal). So, between passes (and before the first),
// the first view's form is also taken afresh at the blurred source plus `midpoint` times the
// difference there: at the two colours' mean for 0.5, as CIEDE2000 takes it.
class SeenDifference {
public:
    // How the first view's forms follow its differences between passes (see above).
    struct Reweighing {
        float linearAbove = 0;            // 0: every difference squared
        float midpoint = 0;               // 0: forms stay at the blurred source
        const Planes *source = nullptr;   // the source blurred by the first view (for midpoint)
        float chord = 0;                  // the first view's chord (ciede2000_form)
        float othersLinearAbove = 0;      // the same for the other views, at their forms (0: squared)
    };
    // `difference` is result minus source in the opponent channels, unblurred.
    using Forms = std::array<std::vector<Sym>, 2>;
    SeenDifference(const EyeModel &model, int w, int h, const Forms &forms, const Planes &difference,
                   const Reweighing &reweighing);

    // sum_v sum_q K_v,c(q - p) f_v,c(q) for the pixel (px, py) and, when `pair`, the one under
    // it: half the linear term of the gain per unit change of each.
    void pull(int px, int py, bool pair, Opponent &upper, Opponent &lower) const;
    // The pixel (px, py) changes by d.
    void add(int px, int py, const Opponent &d);
    // The first view's forms afresh for its differences (see above), then f
    // afresh from e, so that rounding does not pile up over the passes. Per pixel, whether its
    // form changed.
    std::vector<unsigned char> refresh();
    const Sym &form(size_t view, size_t p) const { return views_[view].form[p]; }

private:
    struct View {
        Planes e, f;
        std::vector<Sym> base;                  // the CIEDE2000 form at the blurred source
        std::vector<Sym> form;                  // A_v: base, or reweighed (see above)
        std::array<std::vector<float>, 6> planes;   // A_v's xx, xy, xz, yy, yz, zz, so that rows run in step
    };
    size_t at(int x, int y) const { return size_t(y) * size_t(w_) + size_t(x); }
    void add_rows(const KernelSet &k, View &view, int px, int py, const Opponent &d);
    void set_form(View &view, size_t q, const Sym &a);
    bool reweigh(View &view, size_t q, bool first);

    const EyeModel &model_;
    int w_, h_;
    Reweighing reweighing_;
    std::vector<View> views_;
};

} // namespace kpx::dither_detail
