// SPDX-License-Identifier: MIT
// Best: a deterministic local search on the difference the eye sees at a viewing distance.
//
// The model is that of S-CIELAB: the difference between result and source goes to the three
// opponent channels (luminance, red-green, blue-yellow) and each is blurred with its own kernel
// (the eye resolves luminance finely and colour coarsely), at `bestPixelsPerDegree`; the
// luminance channel is judged a second time at `bestFarPixelsPerDegree`, where neighbouring
// pixels mix. The blurred difference at a pixel is weighed by CIEDE2000 made linear around the
// blurred source's colour there (a 3 x 3 form A with dE00^2 ~ e^T A e), so that a difference
// counts as much as the eye sees it in that colour. The sum over the picture is quadratic in
// the result's colours, so the gain of a change is known from a few running sums. Every pass
// visits the cells (two stacked pixels) in scan order, tries the allowed pairs of colours the
// start has near them and keeps the best pair when it lowers the sum; a cell is visited again
// only when something changed near it, and the passes stop when nothing helps.
#include "core/imaging/dither/perceptualmodel.h"
#include "core/imaging/dither/reduction.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kpx::dither_detail {

namespace {

// The search's state: the result's colours and, for each view v of the model and pixel q, the
// blurred difference e_v(q) and f_v(q) = weight_v A(q) e_v(q), one plane per channel; A(q) is
// the CIEDE2000 form at the blurred source there.
struct Search {
    const EyeModel &model;
    int w, h;
    std::array<Opponent, 16> palette;
    std::vector<unsigned char> color;
    std::vector<Sym> form;
    std::vector<Planes> e, f;            // per view
    std::vector<unsigned char> dirty;    // per cell: something changed within reach last pass
    std::vector<unsigned short> local;   // per pixel: the colours the start has around it

    size_t at(int x, int y) const { return size_t(y) * size_t(w) + size_t(x); }

    // sum_v sum_q K_v,c(q - p) f_v,c(q) for each channel c: half the gain's linear term per unit
    // change of pixel p.
    Opponent pull(int px, int py) const
    {
        Opponent g{};
        for (size_t v = 0; v < model.views.size(); ++v)
            for (size_t c = 0; c < 3; ++c) {
                const KernelSet &k = model.views[v];
                const int r = k.radius[c], side = 2 * r + 1;
                const float *fc = f[v][c].data();
                float s = 0;
                for (int qy = std::max(0, py - r); qy <= std::min(h - 1, py + r); ++qy) {
                    const float *kr = k.taps[c].data() + size_t(qy - py + r) * size_t(side) + size_t(r - px);
                    const float *fr = fc + at(0, qy);
                    for (int qx = std::max(0, px - r); qx <= std::min(w - 1, px + r); ++qx) s += kr[qx] * fr[qx];
                }
                g[c] += s;
            }
        return g;
    }

    // Pixel p takes colour n: e and f change around it.
    void change(int px, int py, int n)
    {
        const size_t p = at(px, py);
        const Opponent d = palette[size_t(n)] - palette[color[p]];
        color[p] = static_cast<unsigned char>(n);
        for (size_t v = 0; v < model.views.size(); ++v) {
            const KernelSet &k = model.views[v];
            const int r = k.reach, side = 2 * r + 1;
            for (int qy = std::max(0, py - r); qy <= std::min(h - 1, py + r); ++qy)
                for (int qx = std::max(0, px - r); qx <= std::min(w - 1, px + r); ++qx) {
                    const size_t q = at(qx, qy), t = size_t(qy - py + r) * size_t(side) + size_t(qx - px + r);
                    const Opponent de = {k.wide[0][t] * d[0], k.wide[1][t] * d[1], k.wide[2][t] * d[2]};
                    const Opponent df = form[q] * de;
                    for (size_t c = 0; c < 3; ++c) {
                        e[v][c][q] += de[c];
                        f[v][c][q] += k.weight * df[c];
                    }
                }
        }
        const int r = model.views[0].reach + 1;
        for (int y = std::max(0, py - r) & ~1; y <= std::min(h - 1, py + r); y += 2)
            for (int x = std::max(0, px - r); x <= std::min(w - 1, px + r); ++x) dirty[at(x, y)] = 2;
    }

    void refresh();
    bool visit(int px, int py, CellPairing pairing);
};

// f from e afresh, so that rounding does not pile up over the passes.
void Search::refresh()
{
    for (size_t q = 0; q < color.size(); ++q) {
        for (size_t v = 0; v < e.size(); ++v) {
            const Opponent fq = form[q] * Opponent{e[v][0][q], e[v][1][q], e[v][2][q]};
            for (size_t c = 0; c < 3; ++c) f[v][c][q] = model.views[v].weight * fq[c];
        }
    }
}

// Tries every allowed pair of colours for the cell whose upper pixel is (px, py) and keeps the
// best when it lowers the sum; whether it changed.
bool Search::visit(int px, int py, CellPairing pairing)
{
    const bool pair = py + 1 < h;
    const size_t u = at(px, py), l = pair ? at(px, py + 1) : u;
    const Opponent gu = pull(px, py), gl = pair ? pull(px, py + 1) : Opponent{};
    // Both pixels' terms with the cell's mean form: then the gain of any change of the pair is
    // a positive form plus the linear term, and a picture equal to its source stays so.
    const Sym mean = form[u].plus(form[l]).scaled(0.5f);
    const Sym su = mean.times(model.self), sl = su;
    const Mat3 cross = mean.times(model.below);
    Opponent du[16], dl[16], cdu[16];
    float costU[16], costL[16];
    for (int c = 0; c < 16; ++c) {
        du[c] = palette[size_t(c)] - palette[color[u]];
        dl[c] = palette[size_t(c)] - palette[color[l]];
        costU[c] = 2 * dot(gu, du[c]) + dot(du[c], su * du[c]);
        costL[c] = 2 * dot(gl, dl[c]) + dot(dl[c], sl * dl[c]);
        cdu[c] = cross.transposed_times(du[c]);
    }
    float best = -1e-7f;
    int bu = -1, bl = -1;
    for (int cu = 0; cu < 16; ++cu) {
        if (!(local[u] & (1u << cu))) continue;
        if (!pair) {
            if (costU[cu] < best) { best = costU[cu]; bu = cu; }
            continue;
        }
        const unsigned allowed = pairing == CellPairing::Paired ? allowed_under(cu) : kAllColors;
        for (int cl = 0; cl < 16; ++cl) {
            if (!(allowed & local[l] & (1u << cl))) continue;
            const float g = costU[cu] + costL[cl] + 2 * dot(cdu[cu], dl[cl]);
            if (g < best) { best = g; bu = cu; bl = cl; }
        }
    }
    if (bu < 0) return false;
    if (bu != color[u]) change(px, py, bu);
    if (pair && bl != color[l]) change(px, py + 1, bl);
    return true;
}

} // namespace

void refine(const QImage &src, QImage &dst, int brightness, int contrast, CellPairing pairing, const DitherTuning &t)
{
    const Setup &s = setup_for(brightness, contrast, WorkingSpace::Linear);
    const EyeModel &model = eye_model({t.bestPixelsPerDegree, t.bestFarPixelsPerDegree, t.bestFarWeight});
    const int w = src.width(), h = src.height();
    const size_t n = size_t(w) * size_t(h);
    Search search{model, w, h, {}, std::vector<unsigned char>(n), std::vector<Sym>(n), {}, {},
                  std::vector<unsigned char>(n, 1), {}};
    for (int c = 0; c < 16; ++c) search.palette[size_t(c)] = opponent_of_linear(s.work[c][0], s.work[c][1], s.work[c][2]);
    Planes source, difference;
    for (size_t c = 0; c < 3; ++c) {
        source[c].resize(n);
        difference[c].resize(n);
    }
    for (int y = 0; y < h; ++y) {
        const QRgb *in = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        const QRgb *out = reinterpret_cast<const QRgb *>(dst.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const size_t p = search.at(x, y);
            const Opponent o = opponent_of_linear(s.level[qRed(in[x])], s.level[qGreen(in[x])], s.level[qBlue(in[x])]);
            search.color[p] = static_cast<unsigned char>(console_color_of_rgb(out[x]));
            const Opponent d = search.palette[search.color[p]] - o;
            for (size_t c = 0; c < 3; ++c) {
                source[c][p] = o[c];
                difference[c][p] = d[c];
            }
        }
    }
    search.local.assign(n, 0);
    const int lr = t.bestLocalRadius;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int yy = std::max(0, y - lr); yy <= std::min(h - 1, y + lr); ++yy)
                for (int xx = std::max(0, x - lr); xx <= std::min(w - 1, x + lr); ++xx)
                    search.local[search.at(x, y)] |= static_cast<unsigned short>(lr < 0 ? 0xFFFF : 1u << search.color[search.at(xx, yy)]);
    if (lr < 0) std::fill(search.local.begin(), search.local.end(), 0xFFFF);
    const Planes blurredSource = model.views[0].blur(source, w, h, true);
    for (size_t q = 0; q < n; ++q) {
        const Opponent c = {blurredSource[0][q], blurredSource[1][q], blurredSource[2][q]};
        search.form[q] = ciede2000_form(c, t.bestChord);
    }
    for (const KernelSet &k : model.views) search.e.push_back(k.blur(difference, w, h, false));
    search.f = search.e;
    for (int sweep = 0; sweep < t.bestSweeps; ++sweep) {
        search.refresh();
        bool changed = false;
        for (int py = 0; py < h; py += 2)
            for (int px = 0; px < w; ++px) {
                unsigned char &d = search.dirty[search.at(px, py)];
                if (!d) continue;
                --d;
                changed |= search.visit(px, py, pairing);
            }
        if (!changed) break;
    }
    for (int y = 0; y < h; ++y) {
        QRgb *out = reinterpret_cast<QRgb *>(dst.scanLine(y));
        for (int x = 0; x < w; ++x) out[x] = s.rgb[search.color[search.at(x, y)]];
    }
}

} // namespace kpx::dither_detail
