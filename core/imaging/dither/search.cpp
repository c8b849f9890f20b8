// SPDX-License-Identifier: MIT
// Best: a deterministic local search on the difference the eye sees at a viewing distance.
//
// The model is that of S-CIELAB: the difference between result and source goes to the three
// opponent channels (luminance, red-green, blue-yellow) and each is blurred with its own kernel
// (the eye resolves luminance finely and colour coarsely), at `bestPixelsPerDegree`; the
// luminance channel is judged a second time at `bestFarPixelsPerDegree`, where neighbouring
// pixels mix, and all three channels a third time through one Gaussian of `bestMeanSpread`
// pixels, which holds each neighbourhood's mean colour. The blurred difference at a pixel is
// weighed by CIEDE2000 made linear around the blurred source's colour there (a 3 x 3 form A
// with dE00^2 ~ e^T A e), so that a difference counts as much as the eye sees it in that
// colour. Within a pass the sum over the picture is quadratic in the result's colours, so the
// gain of a change is known from a few running sums; between passes the first view's large
// differences are reweighed to count in proportion rather than squared (`bestLinearAbove`) and
// its form taken at the mean of the source's and the result's colours (`bestFormMidpoint`, see
// SeenDifference). Every pass visits the cells (two stacked pixels) in scan order, tries the
// allowed pairs of colours the start has near them (where the picture is busy also the greys
// and colours near its hue; in dark regions of a clear hue, no new colour of the opposite hue)
// and keeps the best pair when it lowers the sum; a cell is visited
// again only when something changed near it, and the passes stop when nothing helps.
#include "core/imaging/dither/seendifference.h"
#include "core/imaging/dither/reduction.h"

#include "core/imaging/colorspace.h"
#include "core/imaging/scielab.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace kpx::dither_detail {

namespace {

// The search's state: the result's colours, the difference the eye sees, and which cells to
// visit again.
struct Search {
    const EyeModel &model;
    int w, h;
    std::array<Opponent, 16> palette;
    std::vector<unsigned char> color;
    SeenDifference seen;
    std::vector<unsigned char> dirty;    // per cell: something changed within reach last pass
    std::vector<unsigned short> local;   // per pixel: the colours the start has around it
    std::vector<unsigned short> clumps;  // per pixel: the colours that may fill a 2 x 2 block there

    size_t at(int x, int y) const { return size_t(y) * size_t(w) + size_t(x); }

    // Pixel p takes colour n; the cells near it are to be visited again.
    void change(int px, int py, int n)
    {
        const size_t p = at(px, py);
        seen.add(px, py, palette[size_t(n)] - palette[color[p]]);
        color[p] = static_cast<unsigned char>(n);
        int r = 1;
        for (const KernelSet &k : model.views) r = std::max(r, k.reach + 1);
        for (int y = std::max(0, py - r) & ~1; y <= std::min(h - 1, py + r); y += 2)
            for (int x = std::max(0, px - r); x <= std::min(w - 1, px + r); ++x) dirty[at(x, y)] = 2;
    }

    bool visit(int px, int py, CellPairing pairing);
    void revisit(const std::vector<unsigned char> &changed);
};

// The cells within the views' reach of a pixel whose form changed are visited again.
void Search::revisit(const std::vector<unsigned char> &changed)
{
    int r = 1;
    for (const KernelSet &k : model.views) r = std::max(r, k.reach + 1);
    // Counts of changed pixels in every rectangle from the origin, so that each cell asks once.
    std::vector<int> sum(size_t(w + 1) * size_t(h + 1), 0);
    auto s = [&](int x, int y) -> int & { return sum[size_t(y) * size_t(w + 1) + size_t(x)]; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) s(x + 1, y + 1) = changed[at(x, y)] + s(x, y + 1) + s(x + 1, y) - s(x, y);
    for (int y = 0; y < h; y += 2)
        for (int x = 0; x < w; ++x) {
            const int x0 = std::max(0, x - r), x1 = std::min(w, x + r + 1), y0 = std::max(0, y - r), y1 = std::min(h, y + r + 2);
            if (s(x1, y1) - s(x0, y1) - s(x1, y0) + s(x0, y0) > 0) dirty[at(x, y)] = std::max<unsigned char>(dirty[at(x, y)], 1);
        }
}

// Tries every allowed pair of colours for the cell whose upper pixel is (px, py) and keeps the
// best when it lowers the sum; whether it changed.
bool Search::visit(int px, int py, CellPairing pairing)
{
    const bool pair = py + 1 < h;
    const size_t u = at(px, py), l = pair ? at(px, py + 1) : u;
    Opponent gu, gl;
    seen.pull(px, py, pair, gu, gl);
    // Both pixels' terms with the cell's mean form: then the gain of any change of the pair is
    // a positive form plus the linear term, and a picture equal to its source stays so.
    Sym su;
    Mat3 cross;
    for (size_t v = 0; v < model.views.size(); ++v) {
        const Sym mean = seen.form(v, u).plus(seen.form(v, l)).scaled(0.5f);
        su = su.plus(mean.times(model.views[v].self));
        const Mat3 c = mean.times(model.views[v].below);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) cross.m[i][j] += c.m[i][j];
    }
    const Sym sl = su;
    // The colours that would complete a 2 x 2 block of one colour with the upper pixel alone
    // (with the row above), the lower alone (with the row below) or both (with a column
    // beside); those not allowed there, other than the pixels' own, are not tried.
    auto col = [&](int x, int y) { return x < 0 || y < 0 || x >= w || y >= h ? -1 : int(color[at(x, y)]); };
    unsigned withUpper = 0, withLower = 0, withBoth = 0;
    for (int x : {px - 1, px + 1}) {
        const int a = col(x, py - 1);
        if (a >= 0 && a == col(px, py - 1) && a == col(x, py)) withUpper |= 1u << a;
        if (!pair) continue;
        const int b = col(x, py + 2);
        if (b >= 0 && b == col(px, py + 2) && b == col(x, py + 1)) withLower |= 1u << b;
        const int c = col(x, py);
        if (c >= 0 && c == col(x, py + 1)) withBoth |= 1u << c;
    }
    const unsigned notU = ~unsigned(clumps[u]) & 0xFFFFu, notL = pair ? ~unsigned(clumps[l]) & 0xFFFFu : 0u;
    const unsigned badU = withUpper & notU & ~(1u << color[u]), badL = withLower & notL & ~(1u << color[l]);
    const unsigned badBoth = withBoth & (notU | notL) & ~(color[u] == color[l] ? 1u << color[u] : 0u);
    Opponent du[16], dl[16], cdu[16];
    float costU[16], costL[16];
    for (unsigned m = local[u]; m; m &= m - 1) {
        const int c = std::countr_zero(m);
        du[c] = palette[size_t(c)] - palette[color[u]];
        costU[c] = 2 * dot(gu, du[c]) + dot(du[c], su * du[c]);
        cdu[c] = cross.transposed_times(du[c]);
    }
    for (unsigned m = pair ? local[l] : 0u; m; m &= m - 1) {
        const int c = std::countr_zero(m);
        dl[c] = palette[size_t(c)] - palette[color[l]];
        costL[c] = 2 * dot(gl, dl[c]) + dot(dl[c], sl * dl[c]);
    }
    float best = -1e-7f;
    int bu = -1, bl = -1;
    for (unsigned mu = local[u] & ~badU; mu; mu &= mu - 1) {
        const int cu = std::countr_zero(mu);
        if (!pair) {
            if (costU[cu] < best) { best = costU[cu]; bu = cu; }
            continue;
        }
        unsigned allowed = pairing == CellPairing::Paired ? allowed_under(cu) : kAllColors;
        allowed &= ~badL;
        if (badBoth & (1u << cu)) allowed &= ~(1u << cu);
        for (unsigned ml = allowed & local[l]; ml; ml &= ml - 1) {
            const int cl = std::countr_zero(ml);
            const float g = costU[cu] + costL[cl] + 2 * dot(cdu[cu], dl[cl]);
            if (g < best) { best = g; bu = cu; bl = cl; }
        }
    }
    if (bu < 0) return false;
    if (bu != color[u]) change(px, py, bu);
    if (pair && bl != color[l]) change(px, py + 1, bl);
    return true;
}

// The colours the start has within `radius` of each pixel (all colours when radius < 0).
std::vector<unsigned short> local_colors(const std::vector<unsigned char> &color, int w, int h, int radius)
{
    std::vector<unsigned short> local(color.size(), radius < 0 ? 0xFFFF : 0);
    if (radius < 0) return local;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int yy = std::max(0, y - radius); yy <= std::min(h - 1, y + radius); ++yy)
                for (int xx = std::max(0, x - radius); xx <= std::min(w - 1, x + radius); ++xx)
                    local[size_t(y * w + x)] |= static_cast<unsigned short>(1u << color[size_t(yy * w + xx)]);
    return local;
}

// Leaves out of each pixel's colours those whose hue lies more than a right angle from its
// region's, where the region is dark (CIELAB L* up to `lightness`) and has a clear hue (chroma
// above `chroma`): on black each dot is seen on its own, and a red dot in a navy sky reads as
// foreign. The region's colour is the source seen through the model's mean view (or its first).
// The start's own colour at the pixel stays allowed: Best brings in no such colour, but it may
// need the start's to keep the region's mean (a navy sky's green).
void drop_foreign(std::vector<unsigned short> &local, const std::vector<unsigned char> &start, const EyeModel &model,
                  const Planes &source, int w, int h, const Setup &s, float lightness, float chroma)
{
    if (lightness <= 0) return;
    const KernelSet *view = &model.views[0];
    for (const KernelSet &k : model.views)
        if (k.mean) view = &k;
    const Planes region = view->blur(source, w, h, true);
    std::array<Lab, 16> lab;
    for (size_t c = 0; c < 16; ++c) lab[c] = lab_of_linear(s.work[c][0], s.work[c][1], s.work[c][2]);
    for (size_t p = 0; p < local.size(); ++p) {
        const Lab r = lab_of_xyz(xyz_of_opponent({region[0][p], region[1][p], region[2][p]}));
        if (r.L > lightness || std::hypot(r.a, r.b) <= chroma) continue;
        for (size_t c = 0; c < 16; ++c)
            if (c != start[p] && r.a * lab[c].a + r.b * lab[c].b < 0) local[p] &= static_cast<unsigned short>(~(1u << c));
    }
}

// Per pixel, whether the source is smooth there: no two of its pixels within 2 of it more than
// `difference` apart in CIELAB (0: smooth nowhere).
std::vector<unsigned char> smooth_pixels(const Planes &source, int w, int h, float difference)
{
    const size_t n = size_t(w) * size_t(h);
    std::vector<unsigned char> smooth(n, 0);
    if (difference <= 0) return smooth;
    std::vector<Lab> lab(n);
    for (size_t p = 0; p < n; ++p) lab[p] = lab_of_xyz(xyz_of_opponent({source[0][p], source[1][p], source[2][p]}));
    const float limit = difference * difference;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t p = size_t(y) * size_t(w) + size_t(x);
            bool even = true;
            for (int yy = std::max(0, y - 2); even && yy <= std::min(h - 1, y + 2); ++yy)
                for (int xx = std::max(0, x - 2); xx <= std::min(w - 1, x + 2); ++xx) {
                    const Lab &a = lab[p], &b = lab[size_t(yy) * size_t(w) + size_t(xx)];
                    const double dL = a.L - b.L, da = a.a - b.a, db = a.b - b.b;
                    if (dL * dL + da * da + db * db > limit) {
                        even = false;
                        break;
                    }
                }
            smooth[p] = even;
        }
    return smooth;
}

// Per pixel, the colours that may fill a 2 x 2 block of one colour there: every colour where
// the source is not smooth; else only the colours of which the start has such a block within
// `radius` (outside the mirrored margin).
// Where the source is smooth, error diffusion's texture is even, and a clump the search brings
// in (dark-grey blocks in a light sky, magenta ones in a blue ramp) stands out although the
// blurred difference prefers it.
std::vector<unsigned short> clump_colors(const std::vector<unsigned char> &start, const std::vector<unsigned char> &smooth,
                                         int w, int h, int radius, int margin)
{
    const size_t n = size_t(w) * size_t(h);
    std::vector<unsigned short> allowed(n, 0xFFFF);
    std::vector<unsigned short> blocks(n, 0);   // at each block's top-left pixel
    // The margin's blocks do not count: they would let the search copy them into the edges.
    for (int y = margin; y + 1 < h - margin; ++y)
        for (int x = margin; x + 1 < w - margin; ++x) {
            const size_t p = size_t(y) * size_t(w) + size_t(x);
            const unsigned char c = start[p];
            if (start[p + 1] == c && start[p + size_t(w)] == c && start[p + size_t(w) + 1] == c)
                blocks[p] = static_cast<unsigned short>(1u << c);
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t p = size_t(y) * size_t(w) + size_t(x);
            if (!smooth[p]) continue;
            unsigned short near = 0;
            for (int yy = std::max(0, y - radius - 1); yy <= std::min(h - 2, y + radius); ++yy)
                for (int xx = std::max(0, x - radius - 1); xx <= std::min(w - 2, x + radius); ++xx)
                    near |= blocks[size_t(yy) * size_t(w) + size_t(xx)];
            allowed[p] = near;
        }
    return allowed;
}

// Where the source is busy (not smooth), a pixel may also take a colour the start has not put
// near it, when that colour does not stand out there: a grey, or a colour within 30 degrees of
// the hue of a source pixel of clear colour (chroma above 10). A red or cyan dot on the grey
// edge of a black shape mixes to grey from afar, but from near it is a coloured fringe.
void add_busy_colors(std::vector<unsigned short> &local, const std::vector<unsigned char> &smooth, const Planes &source,
                     const Setup &s)
{
    std::array<Lab, 16> lab;
    std::array<double, 16> chroma;
    unsigned greys = 0;
    for (size_t c = 0; c < 16; ++c) {
        lab[c] = lab_of_linear(s.work[c][0], s.work[c][1], s.work[c][2]);
        chroma[c] = std::hypot(lab[c].a, lab[c].b);
        if (chroma[c] < 5) greys |= 1u << c;
    }
    for (size_t p = 0; p < local.size(); ++p) {
        if (smooth[p]) continue;
        unsigned extra = greys;
        const Lab r = lab_of_xyz(xyz_of_opponent({source[0][p], source[1][p], source[2][p]}));
        const double rc = std::hypot(r.a, r.b);
        if (rc > 10)
            for (size_t c = 0; c < 16; ++c)
                if (chroma[c] >= 5 && r.a * lab[c].a + r.b * lab[c].b > 0.866 * rc * chroma[c]) extra |= 1u << c;
        local[p] = static_cast<unsigned short>(local[p] | extra);
    }
}

// The start's colours, the source and the difference in the opponent channels.
struct Start {
    std::vector<unsigned char> color;
    Planes source, difference;
};

Start start_of(const QImage &src, const QImage &dst, const Setup &s, const std::array<Opponent, 16> &palette)
{
    const int w = src.width(), h = src.height();
    const size_t n = size_t(w) * size_t(h);
    Start start{std::vector<unsigned char>(n), {}, {}};
    for (size_t c = 0; c < 3; ++c) {
        start.source[c].resize(n);
        start.difference[c].resize(n);
    }
    for (int y = 0; y < h; ++y) {
        const QRgb *in = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        const QRgb *out = reinterpret_cast<const QRgb *>(dst.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const size_t p = size_t(y) * size_t(w) + size_t(x);
            const Opponent o = opponent_of_linear(s.level[qRed(in[x])], s.level[qGreen(in[x])], s.level[qBlue(in[x])]);
            start.color[p] = static_cast<unsigned char>(console_color_of_rgb(out[x]));
            const Opponent d = palette[start.color[p]] - o;
            for (size_t c = 0; c < 3; ++c) {
                start.source[c][p] = o[c];
                start.difference[c][p] = d[c];
            }
        }
    }
    return start;
}

// The two CIEDE2000 forms (EyeModel) at the blurred source of every pixel: over `chord` for the
// narrow views, over `meanChord` (0: at the point) for the mean view.
SeenDifference::Forms forms_of(const Planes &blurred, float chord, float meanChord)
{
    SeenDifference::Forms forms;
    for (auto &form : forms) form.resize(blurred[0].size());
    for (size_t q = 0; q < forms[0].size(); ++q) {
        const Opponent c{blurred[0][q], blurred[1][q], blurred[2][q]};
        forms[0][q] = ciede2000_form(c, chord);
        forms[1][q] = meanChord == chord ? forms[0][q] : ciede2000_form(c, meanChord);
    }
    return forms;
}

} // namespace

void refine(const QImage &src, QImage &dst, int brightness, int contrast, CellPairing pairing, const DitherTuning &t,
            int margin, const QImage *busyStart)
{
    const Setup &s = setup_for(brightness, contrast, WorkingSpace::Linear, t.palette);
    const EyeModel &model = eye_model({t.bestPixelsPerDegree, t.bestFarPixelsPerDegree, t.bestFarWeight, t.bestMeanWeight, t.bestMeanSpread,
                                            t.bestSecondPixelsPerDegree, t.bestSecondWeight, t.bestSecondLuminanceOnly != 0});
    const int w = src.width(), h = src.height();
    std::array<Opponent, 16> palette;
    for (int c = 0; c < 16; ++c) palette[size_t(c)] = opponent_of_linear(s.work[c][0], s.work[c][1], s.work[c][2]);
    Start start = start_of(src, dst, s, palette);
    const std::vector<unsigned char> smooth = smooth_pixels(start.source, w, h, t.bestSmoothDifference);
    if (busyStart) {
        // Cells where the source is busy start from the other diffusion; both pixels of a cell
        // from the same one, so that a paired cell stays one the files can show.
        for (int y = 0; y < h; y += 2) {
            QRgb *out0 = reinterpret_cast<QRgb *>(dst.scanLine(y));
            QRgb *out1 = y + 1 < h ? reinterpret_cast<QRgb *>(dst.scanLine(y + 1)) : nullptr;
            const QRgb *in0 = reinterpret_cast<const QRgb *>(busyStart->constScanLine(y));
            const QRgb *in1 = out1 ? reinterpret_cast<const QRgb *>(busyStart->constScanLine(y + 1)) : nullptr;
            for (int x = 0; x < w; ++x) {
                const bool busy = !smooth[size_t(y) * size_t(w) + size_t(x)] || (out1 && !smooth[size_t(y + 1) * size_t(w) + size_t(x)]);
                if (!busy) continue;
                out0[x] = in0[x];
                if (out1) out1[x] = in1[x];
            }
        }
        start = start_of(src, dst, s, palette);
    }
    std::vector<unsigned short> local = local_colors(start.color, w, h, t.bestLocalRadius);
    if (t.bestBusyAnyColour) add_busy_colors(local, smooth, start.source, s);
    drop_foreign(local, start.color, model, start.source, w, h, s, t.bestForeignLightness, t.bestForeignChroma);
    std::vector<unsigned short> clumps = t.bestSmoothDifference > 0 ? clump_colors(start.color, smooth, w, h, t.bestClumpRadius, margin)
                                                                    : std::vector<unsigned short>(local.size(), 0xFFFF);
    const Planes around = model.views[0].blur(start.source, w, h, true);   // the first view's source
    Search search{model, w, h, palette, std::move(start.color),
                  SeenDifference(model, w, h, forms_of(around, t.bestChord, t.bestMeanChord), start.difference,
                                 {t.bestLinearAbove, t.bestFormMidpoint, &around, t.bestChord, t.bestOthersLinearAbove}),
                  std::vector<unsigned char>(size_t(w) * size_t(h), 1), std::move(local), std::move(clumps)};
    for (int sweep = 0; sweep < t.bestSweeps; ++sweep) {
        if (sweep > 0) search.revisit(search.seen.refresh());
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
