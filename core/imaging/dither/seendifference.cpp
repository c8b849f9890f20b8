// SPDX-License-Identifier: MIT
#include "core/imaging/dither/seendifference.h"

#include <algorithm>
#include <cmath>

// The rows a change writes to never overlap the rows it reads: the loops need no check for it.
#if defined(__GNUC__) && !defined(__clang__)
#define KPX_ROWS_APART _Pragma("GCC ivdep")
#else
#define KPX_ROWS_APART
#endif

namespace kpx::dither_detail {

namespace {

// a . b over n floats, in eight running sums so that the loop runs on vector registers.
float dot_row(const float *__restrict a, const float *__restrict b, int n)
{
    // Float additions may not be reordered by default, so a single running sum would keep the loop
    // scalar; eight independent sums allow eight lanes at once.
    float s[8] = {};
    int i = 0;
    for (; i + 8 <= n; i += 8)
        for (int k = 0; k < 8; ++k) s[k] += a[i + k] * b[i + k];
    // The entries left when fewer than eight remain: for n = 13, one round of eight above and five
    // here.
    float tail = 0;
    for (; i < n; ++i) tail += a[i] * b[i];
    return ((s[0] + s[1]) + (s[2] + s[3])) + ((s[4] + s[5]) + (s[6] + s[7])) + tail;
}

// The rows of a change that the loops below run over together.
struct Row {
    // Every pointer of a row starts at the same clipped column, so one index serves taps, forms
    // and sums.
    const float *k[3];         // the kernel's taps of each channel
    // In the order xx, xy, xz, yy, yz, zz, as set_form writes them.
    const float *form[6];      // the forms' planes
    float *e[3], *f[3];
};

// One row of a change d in all three channels: e += K d, f += weight A K d.
void add_row(const Row &row, int n, const Opponent &d, float weight)
{
    const float *__restrict k0 = row.k[0], *__restrict k1 = row.k[1], *__restrict k2 = row.k[2];
    const float *__restrict xx = row.form[0], *__restrict xy = row.form[1], *__restrict xz = row.form[2];
    const float *__restrict yy = row.form[3], *__restrict yz = row.form[4], *__restrict zz = row.form[5];
    float *__restrict e0 = row.e[0], *__restrict e1 = row.e[1], *__restrict e2 = row.e[2];
    float *__restrict f0 = row.f[0], *__restrict f1 = row.f[1], *__restrict f2 = row.f[2];
    const float d0 = d[0], d1 = d[1], d2 = d[2];
    KPX_ROWS_APART
    for (int i = 0; i < n; ++i) {
        // The change as blurred at this pixel: e takes it unweighted, f through the symmetric form
        // and the view's weight. This keeps f = weight A e without a new blur, but only while the
        // form stays as it is.
        const float a = k0[i] * d0, b = k1[i] * d1, c = k2[i] * d2;
        e0[i] += a;
        e1[i] += b;
        e2[i] += c;
        f0[i] += weight * (xx[i] * a + xy[i] * b + xz[i] * c);
        f1[i] += weight * (xy[i] * a + yy[i] * b + yz[i] * c);
        f2[i] += weight * (xz[i] * a + yz[i] * b + zz[i] * c);
    }
}

// The same for a view of luminance alone: only e and f of the first channel matter there.
void add_luminance_row(const Row &row, int n, float d, float weight)
{
    const float *__restrict k0 = row.k[0], *__restrict xx = row.form[0];
    float *__restrict e0 = row.e[0], *__restrict f0 = row.f[0];
    KPX_ROWS_APART
    for (int i = 0; i < n; ++i) {
        const float a = k0[i] * d;
        e0[i] += a;
        // The other channels of f may go stale, since pull reads just the first k.channels of
        // them.
        f0[i] += weight * xx[i] * a;
    }
}

} // namespace

SeenDifference::SeenDifference(const EyeModel &model, int w, int h, const Forms &forms, const Planes &difference,
                               const Reweighing &reweighing)
    : model_(model), w_(w), h_(h), reweighing_(reweighing)
{
    const size_t n = size_t(w) * size_t(h);
    for (const KernelSet &k : model.views) {
        View v;
        v.e = k.blur(difference, w, h, false);
        // Copied for its size only; the refresh at the end computes the values.
        v.f = v.e;
        v.base = forms[k.form];
        v.form.resize(n);
        for (auto &plane : v.planes) plane.resize(n);
        for (size_t q = 0; q < n; ++q) set_form(v, q, v.base[q]);
        // Views are kept in the model's order, because the same index v is used for both lists.
        views_.push_back(std::move(v));
    }
    // Reweighs for the start's difference and fills f, which pull needs. The returned flags can be
    // dropped: refine marks every cell for a visit at first anyway.
    refresh();
}

// The form is held twice, whole for work on one pixel and as six planes for the row loops, so both
// must be written together.
void SeenDifference::set_form(View &view, size_t q, const Sym &a)
{
    view.form[q] = a;
    const float entries[6] = {a.xx, a.xy, a.xz, a.yy, a.yz, a.zz};
    for (size_t i = 0; i < 6; ++i) view.planes[i][q] = entries[i];
}

// The form at q for the difference there (see the class); whether it changed more than a
// little.
bool SeenDifference::reweigh(View &view, size_t q, bool first)
{
    const Reweighing &r = reweighing_;
    const Opponent e{view.e[0][q], view.e[1][q], view.e[2][q]};
    Sym base = view.base[q];
    if (first && r.midpoint > 0 && r.source) {
        const Planes &s = *r.source;
        // e is result minus source, both blurred, so a midpoint of 0.5 gives the colour halfway
        // between them.
        base = ciede2000_form({s[0][q] + r.midpoint * e[0], s[1][q] + r.midpoint * e[1], s[2][q] + r.midpoint * e[2]}, r.chord);
    }
    const float d = std::sqrt(dot(e, base * e));
    const float above = first ? r.linearAbove : r.othersLinearAbove;
    // Scaling by above / d turns the squared cost d^2 into above * d: with above = 2 and d = 8, 64
    // becomes 16. At d = above the two agree, so the cost has no jump.
    const Sym a = above > 0 && d > above ? base.scaled(above / d) : base;
    const Sym &old = view.form[q];
    auto size = [](const Sym &m) {
        return std::abs(m.xx) + std::abs(m.xy) + std::abs(m.xz) + std::abs(m.yy) + std::abs(m.yz) + std::abs(m.zz);
    };
    // Measured against the form in use, so small drifts add up until they pass 2 percent. Below
    // that the old form stays and no cell is woken for it, which helps the passes come to an end.
    if (size(a.plus(old.scaled(-1.0f))) <= 0.02f * size(old)) return false;
    set_form(view, q, a);
    return true;
}

// Run between passes, as the forms must hold still while add updates f. Returns 1 for each pixel
// whose form changed in at least one view.
std::vector<unsigned char> SeenDifference::refresh()
{
    std::vector<unsigned char> changed(size_t(w_) * size_t(h_), 0);
    for (size_t v = 0; v < views_.size(); ++v) {
        const float weight = model_.views[v].weight;
        View &view = views_[v];
        const bool first = model_.views[v].reweighed;
        const bool reweighed = first ? reweighing_.linearAbove > 0 || reweighing_.midpoint > 0 : reweighing_.othersLinearAbove > 0;
        for (size_t q = 0; q < view.form.size(); ++q) {
            if (reweighed && reweigh(view, q, first)) changed[q] = 1;
            // Recomputed even where the form stayed, which also clears the rounding that add has
            // gathered in f.
            const Opponent fq = view.form[q] * Opponent{view.e[0][q], view.e[1][q], view.e[2][q]};
            for (size_t c = 0; c < 3; ++c) view.f[c][q] = weight * fq[c];
        }
    }
    return changed;
}

// Gathers f back through the kernels: half the slope of the weighted sum for a change at each
// pixel, hence the factor 2 in Search::visit. Without a pair, lower stays zero.
void SeenDifference::pull(int px, int py, bool pair, Opponent &upper, Opponent &lower) const
{
    upper = lower = {};
    for (size_t v = 0; v < views_.size(); ++v) {
        const KernelSet &k = model_.views[v];
        for (size_t c = 0; c < k.channels; ++c)
            for (const KernelPart &part : k.parts[c]) {
                // Each part is separable: the rows' sums across, then down for each pixel.
                const int r = int(part.taps.size() / 2);
                // At the left edge the taps are cut to match: px = 1 and r = 3 give x0 = 0 and a
                // start at tap 2.
                const int x0 = std::max(0, px - r), n = std::min(w_ - 1, px + r) - x0 + 1;
                const float *across = part.taps.data() + (x0 - px + r), *down = part.taps.data() + r;
                const int y1 = std::min(h_ - 1, py + (pair ? 1 : 0) + r);
                float su = 0, sl = 0;
                for (int qy = std::max(0, py - r); qy <= y1; ++qy) {
                    const float s = dot_row(across, views_[v].f[c].data() + at(x0, qy), n);
                    const int dy = qy - py;
                    // The two pixels share their row sums. With r = 2, dy runs from -2 to 3: the
                    // upper takes -2 to 2, the lower -1 to 3.
                    if (dy <= r) su += down[dy] * s;
                    if (pair && dy - 1 >= -r) sl += down[dy - 1] * s;
                }
                upper[c] += part.weight * su;
                lower[c] += part.weight * sl;
            }
    }
}

void SeenDifference::add(int px, int py, const Opponent &d)
{
    for (size_t v = 0; v < views_.size(); ++v) add_rows(model_.views[v], views_[v], px, py, d);
}

void SeenDifference::add_rows(const KernelSet &k, View &view, int px, int py, const Opponent &d)
{
    const int r = k.reach, side = 2 * r + 1;
    const int x0 = std::max(0, px - r), n = std::min(w_ - 1, px + r) - x0 + 1;
    for (int qy = std::max(0, py - r); qy <= std::min(h_ - 1, py + r); ++qy) {
        // t is the matching place in the square table of side * side taps: for r = 3, px = 1, py =
        // 0 and qy = 0 it is 3 * 7 + 2 = 23.
        const size_t q = at(x0, qy), t = size_t(qy - py + r) * size_t(side) + size_t(x0 - px + r);
        Row row;
        for (size_t c = 0; c < 3; ++c) {
            row.k[c] = k.wide[c].data() + t;
            row.e[c] = view.e[c].data() + q;
            row.f[c] = view.f[c].data() + q;
        }
        for (size_t i = 0; i < 6; ++i) row.form[i] = view.planes[i].data() + q;
        if (k.channels == 1)
            add_luminance_row(row, n, d[0], k.weight);
        else
            add_row(row, n, d, k.weight);
    }
}

} // namespace kpx::dither_detail
