// SPDX-License-Identifier: MIT
// mkart: draws KPX's artwork pixel by pixel and writes it as PNG files.
//
//   mkart OUTDIR [--sheets DIR]
//
// Every picture is made here from code, so the artwork can be changed and rebuilt
// (tools/mkart/make-art.sh). --sheets also writes enlarged contact sheets of the pictures
// into DIR for looking at them; the sheets are not part of the program.
#include "core/color/consolecolor.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------
// Colours and pixel helpers

enum Con {
    // The position in this list is the console colour number that con() passes to
    // kpx::console_rgb, from 0 for Black to 15 for White, and each bright colour sits eight after
    // its dark one. kScreenScene uses the same numbers written as hex digits: 'E' is 14, Yellow.
    // Reordering the list would recolour the artwork.
    Black, Blue, Green, Cyan, Red, Magenta, Brown, LGrey,
    DGrey, LBlue, LGreen, LCyan, LRed, LMagenta, Yellow, White
};

QRgb con(int n) { return kpx::console_rgb(n); }
constexpr QRgb kClear = 0x00000000u;

QImage blank(int w, int h, QRgb fill = kClear)
{
    // A QImage made from a size has undefined pixels, so the fill is needed even for a clear
    // picture.
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(fill);
    return img;
}

void px(QImage &img, int x, int y, QRgb c)
{
    // Pixels outside the image are dropped, so shapes may run over the edge; splash_logo aims its
    // grid lines below the last row. The colour replaces what was there and is not blended, which
    // is why drawing with kClear cuts a hole, as for rounded corners.
    if (x >= 0 && y >= 0 && x < img.width() && y < img.height())
        img.setPixel(x, y, c);
}

QRgb at(const QImage &img, int x, int y)
{
    // Everything beyond the edge counts as clear, so outline() can look at the neighbours of
    // border pixels without checks of its own.
    if (x < 0 || y < 0 || x >= img.width() || y >= img.height())
        return kClear;
    return img.pixel(x, y);
}

void fill(QImage &img, int x, int y, int w, int h, QRgb c)
{
    // A width or height of zero or less draws nothing; icon_pixel relies on this for the flat foot
    // of its smallest layout.
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            px(img, i, j, c);
}

// Both ends are included, hence the + 1: from 1 to 31 is 31 pixels. An end before the start draws
// nothing.
void hline(QImage &img, int x0, int x1, int y, QRgb c) { fill(img, x0, y, x1 - x0 + 1, 1, c); }
void vline(QImage &img, int x, int y0, int y1, QRgb c) { fill(img, x, y0, 1, y1 - y0 + 1, c); }

void frame(QImage &img, int x, int y, int w, int h, QRgb c)
{
    // The width and height include the border itself: frame(img, 8, 7, 15, 8, c) covers columns 8
    // to 22 and rows 7 to 14, leaving 13 x 6 pixels inside.
    hline(img, x, x + w - 1, y, c);
    hline(img, x, x + w - 1, y + h - 1, c);
    vline(img, x, y, y + h - 1, c);
    vline(img, x + w - 1, y, y + h - 1, c);
}

// Light on the top and left edge, dark on the bottom and right edge.
void bevel(QImage &img, int x, int y, int w, int h, QRgb light, QRgb dark)
{
    // The light lines stop one pixel short and the dark ones start one pixel late, so the top
    // right and bottom left corners, where light would meet dark, keep the colour already there.
    hline(img, x, x + w - 2, y, light);
    vline(img, x, y, y + h - 2, light);
    hline(img, x + 1, x + w - 1, y + h - 1, dark);
    vline(img, x + w - 1, y + 1, y + h - 1, dark);
}

void blit(QImage &dst, const QImage &src, int x, int y)
{
    // Only fully clear pixels are skipped. A half-transparent one is copied with its alpha and not
    // blended with what lies below.
    for (int j = 0; j < src.height(); ++j)
        for (int i = 0; i < src.width(); ++i)
            if (qAlpha(src.pixel(i, j)) != 0)
                px(dst, x + i, y + j, src.pixel(i, j));
}

// Paints every clear pixel that touches an opaque one (with diagonals when `corners`).
void outline(QImage &img, QRgb c, bool corners = true)
{
    // Neighbours are read from this copy, because pixels painted during the pass would otherwise
    // count as opaque and the outline would spread across the image. The image does not grow
    // either, so callers leave a clear margin of one pixel around the shape.
    const QImage src = img;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            if (qAlpha(at(src, x, y)) != 0)
                continue;
            bool touch = false;
            for (int dy = -1; dy <= 1 && !touch; ++dy)
                for (int dx = -1; dx <= 1 && !touch; ++dx) {
                    // Skips the pixel itself and, without corners, the four diagonal neighbours.
                    if ((dx == 0 && dy == 0) || (!corners && dx != 0 && dy != 0))
                        continue;
                    touch = qAlpha(at(src, x + dx, y + dy)) != 0;
                }
            if (touch)
                img.setPixel(x, y, c);
        }
}

// Draws a picture given as rows of characters; `legend` maps each character to a colour,
// characters missing from it are left untouched.
void paint_map(QImage &img, int x, int y, const std::vector<std::string> &rows,
               const std::map<char, QRgb> &legend)
{
    // Each row is walked to its own length, so rows may differ in width. A '.' works as a gap only
    // because the legends leave it out.
    for (size_t j = 0; j < rows.size(); ++j)
        for (size_t i = 0; i < rows[j].size(); ++i) {
            const auto it = legend.find(rows[j][i]);
            if (it != legend.end())
                px(img, x + int(i), y + int(j), it->second);
        }
}

// 4 x 4 ordered dither: true where a mix of `amount` (0..1) of the second colour shows it.
bool bayer(int x, int y, double amount)
{
    // The table holds each of 0 to 15 once, so the share of pixels that answer true follows the
    // amount. At 0.5 the test is 8 > m + 0.5, which holds for the eight entries 0 to 7; at 0 no
    // entry passes and at 1 all sixteen do, since 16 > 15.5.
    static const int m[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return amount * 16.0 > m[y & 3][x & 3] + 0.5;
}

// A ramp of console colours; position 0..1 picks two neighbours and dithers between them.
QRgb ramp(const std::vector<int> &colors, double t, int x, int y)
{
    // With six colours, t = 0.5 becomes 2.5: i is 2, and half of the pixels take colour 3, the
    // other half colour 2. At t = 1 the position is 5, but i is held at 4 so that i + 1 stays in
    // the list, and the full dither amount then picks colour 5. The list needs at least two
    // colours.
    t = std::clamp(t, 0.0, 1.0) * double(colors.size() - 1);
    const int i = std::min(int(t), int(colors.size()) - 2);
    return con(bayer(x, y, t - i) ? colors[size_t(i) + 1] : colors[size_t(i)]);
}

QRgb mix(QRgb a, QRgb b, double t)
{
    // Clamping here lets callers pass distances that run past the end of a blend: below 0 gives a,
    // above 1 gives b. Alpha is mixed like the other channels.
    t = std::clamp(t, 0.0, 1.0);
    auto ch = [t](int p, int q) { return int(std::lround(p + (q - p) * t)); };
    return qRgba(ch(qRed(a), qRed(b)), ch(qGreen(a), qGreen(b)), ch(qBlue(a), qBlue(b)),
                 ch(qAlpha(a), qAlpha(b)));
}

// Small deterministic random numbers, so every run draws the same pictures.
struct Lcg {
    unsigned state;
    // The unsigned multiplication may wrap, which is well defined. Bits 16 to 30 are returned, a
    // value from 0 to 32767, because the low bits of such a generator repeat after very few steps.
    unsigned next() { state = state * 1103515245u + 12345u; return (state >> 16) & 0x7FFF; }
    // n must be above zero. Each call advances the state, so an extra call in a drawing loop
    // changes everything drawn after it from the same generator.
    int below(int n) { return int(next() % unsigned(n)); }
};

// ---------------------------------------------------------------------------------------
// Fonts

// The tool buttons' lower-case letters: x-height 5, ascenders 2, descenders 2 (9 rows).
const std::map<char, std::vector<std::string>> kSmallFont = {
    {'p', {"....", "....", "###.", "#..#", "#..#", "#..#", "###.", "#...", "#..."}},
    {'i', {"#", ".", "#", "#", "#", "#", "#", ".", "."}},
    {'x', {".....", ".....", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", ".....", "....."}},
    {'e', {"....", "....", ".##.", "#..#", "####", "#...", ".###", "....", "...."}},
    {'l', {"#.", "#.", "#.", "#.", "#.", "#.", ".#", "..", ".."}},
    {'n', {"....", "....", "###.", "#..#", "#..#", "#..#", "#..#", "....", "...."}},
    {'b', {"#...", "#...", "###.", "#..#", "#..#", "#..#", "###.", "....", "...."}},
    {'o', {"....", "....", ".##.", "#..#", "#..#", "#..#", ".##.", "....", "...."}},
    {'t', {"...", ".#.", "###", ".#.", ".#.", ".#.", "..#", "...", "..."}},
    {'f', {"..#", ".#.", "###", ".#.", ".#.", ".#.", ".#.", "...", "..."}},
    {'d', {"...#", "...#", ".###", "#..#", "#..#", "#..#", ".###", "....", "...."}},
    {'r', {"....", "....", "#.##", "##..", "#...", "#...", "#...", "....", "...."}},
    {'a', {"....", "....", ".##.", "...#", ".###", "#..#", ".###", "....", "...."}},
    {'w', {".....", ".....", "#...#", "#...#", "#.#.#", "#.#.#", ".#.#.", ".....", "....."}},
    {'s', {"....", "....", ".###", "#...", ".##.", "...#", "###.", "....", "...."}},
    {'c', {"....", "....", ".###", "#...", "#...", "#...", ".###", "....", "...."}},
    {'k', {"#...", "#...", "#..#", "#.#.", "##..", "#.#.", "#..#", "....", "...."}},
};

// The word in white, one clear column between letters, on a clear image.
QImage small_word(const std::string &word)
{
    // Starts at -1 because the loop adds a gap after each letter, including the last. For "pixel"
    // the letters are 4 + 1 + 5 + 4 + 2 = 16 wide and the five gaps bring that to 21, so w ends at
    // 20. The word must not be empty, and at() throws for a letter that kSmallFont lacks, so a new
    // tool name may need new glyphs.
    int w = -1;
    for (char ch : word)
        w += int(kSmallFont.at(ch)[0].size()) + 1;
    QImage img = blank(w, 9);
    int x = 0;
    for (char ch : word) {
        const auto &g = kSmallFont.at(ch);
        paint_map(img, x, 0, g, {{'#', con(White)}});
        x += int(g[0].size()) + 1;
    }
    return img;
}

// Chunky capitals for the logo, 6 x 7 cells with stems two cells wide.
const std::map<char, std::vector<std::string>> kBlockFont = {
    {'K', {"##..##", "##.##.", "####..", "###...", "####..", "##.##.", "##..##"}},
    {'P', {"#####.", "##..##", "##..##", "#####.", "##....", "##....", "##...."}},
    {'X', {"##..##", "##..##", ".####.", "..##..", ".####.", "##..##", "##..##"}},
};

// Calls cell(x, y) for every set cell of `word`, cells sx wide and sy high.
template <typename F>
void block_word(const std::string &word, int x, int y, int sx, int sy, F cell)
{
    // The callback gets the top left pixel of each scaled cell and paints the cell itself, so one
    // routine serves the banded letters of splash_logo and the plain ones of splash_testcard. The
    // scale passed here and the size painted there have to agree.
    for (char ch : word) {
        const auto &g = kBlockFont.at(ch);
        for (size_t r = 0; r < g.size(); ++r)
            for (size_t c = 0; c < g[r].size(); ++c)
                if (g[r][c] == '#')
                    cell(x + int(c) * sx, y + int(r) * sy);
        x += (int(g[0].size()) + 1) * sx;
    }
}

// Counts six columns and a gap for each letter, less the last gap: "KPX" is 20 cells, so 60 pixels
// at scale 3. block_word takes the width from the glyphs instead, so a capital of another width
// would put the two out of step.
int block_word_width(const std::string &word, int s) { return (int(word.size()) * 7 - 1) * s; }

// ---------------------------------------------------------------------------------------
// Tool buttons, 33 x 18

QImage tool_button(const std::string &word, bool down)
{
    // The black fill stays visible as a border one pixel wide around the 31 x 16 face.
    QImage img = blank(33, 18, con(Black));
    const QRgb face = down ? qRgb(0, 128, 0) : con(LGrey);
    fill(img, 1, 1, 31, 16, face);
    if (down) {
        // Pressed: shadow along the top and left, the face sunk by one pixel.
        hline(img, 1, 31, 1, qRgb(0, 64, 0));
        vline(img, 1, 1, 16, qRgb(0, 64, 0));
        hline(img, 2, 31, 2, qRgb(0, 96, 0));
        vline(img, 2, 2, 16, qRgb(0, 96, 0));
    } else {
        // Two nested bevels, the inner one with softer greys, make the raised edge two pixels
        // wide.
        bevel(img, 1, 1, 31, 16, con(White), con(DGrey));
        bevel(img, 2, 2, 29, 14, qRgb(224, 224, 224), qRgb(160, 160, 160));
    }
    QImage text = small_word(word);
    // The extra pixel on each side gives outline() clear room to paint in; without it, letters
    // touching the edge would lose part of their outline.
    QImage lettering = blank(text.width() + 2, text.height() + 2);
    blit(lettering, text, 1, 1);
    outline(lettering, con(Black));
    // "pixel" is 20 wide and 22 with its outline, so it starts at (33 - 22) / 2 = 5, or at 6 when
    // pressed. The shift right and down makes the lettering sink with the face.
    const int x = (33 - lettering.width()) / 2 + (down ? 1 : 0);
    const int y = (18 - lettering.height()) / 2 + (down ? 1 : 0);
    blit(img, lettering, x, y);
    return img;
}

// ---------------------------------------------------------------------------------------
// Program icon: a small monitor showing a picture made of console-colour cells.

const std::vector<std::string> kScreenScene = {
    "1111111EE1",
    "1FFF111EE1",
    "1111111111",
    "11AAA11111",
    "AAAAAAAAAA",
    "2222222222",
};

// Accepts 0 to 9 and upper-case A to F only. The result indexes the console colours, and a
// lower-case 'a' would give 42.
int hexdigit(char ch) { return ch <= '9' ? ch - '0' : ch - 'A' + 10; }

// Measurements for one icon size. main fills them in by position, so the order of the fields is
// part of the contract. The whole case size follows from cell, side, above and below, and the
// caller has to choose left and top to place it within size.
struct MonitorLayout {
    int size;
    int cell;      // screen cell size in pixels
    int left;      // case's left edge
    int top;       // case's top edge
    int side;      // bezel width left and right of the screen's frame
    int above;     // bezel above the screen's frame
    int below;     // bezel below the screen's frame
    int neck;      // height of the stand's neck
    int base;      // height of the stand's foot
};

QImage icon_pixel(const MonitorLayout &m)
{
    QImage img = blank(m.size, m.size);
    // The 10 and 6 are the columns and rows of kScreenScene, and the + 2 is the rim on both sides.
    const int sw = 10 * m.cell + 2, sh = 6 * m.cell + 2;     // screen with its black rim
    // For the 32-pixel icon, cell 2 gives a screen of 22 x 14; with side 3, above 2 and below 5
    // the case becomes 30 x 23, where the + 2 is its black border. From left 1 it covers columns 1
    // to 30.
    const int cw = sw + 2 * m.side + 2, ch = sh + m.above + m.below + 2;
    const int x0 = m.left, y0 = m.top;

    // Stand: neck and foot.
    const int neckW = std::max(4, cw / 4 + ((cw / 4) % 2 != cw % 2 ? 1 : 0));
    // neckW was given the same parity as cw so that this halving is exact: for a case 30 wide, 7
    // is raised to 8 and 11 pixels remain on each side. The foot below is centred the same way.
    const int nx = x0 + (cw - neckW) / 2;
    // Begins on the case's bottom row so that no gap can show between them; the case is painted
    // later and covers the overlap.
    fill(img, nx, y0 + ch - 1, neckW, m.neck + 1, con(Black));
    fill(img, nx + 1, y0 + ch, neckW - 2, m.neck, con(DGrey));
    const int footW = cw * 2 / 3 + ((cw * 2 / 3) % 2 != cw % 2 ? 1 : 0);
    const int fx = x0 + (cw - footW) / 2, fy = y0 + ch + m.neck;
    fill(img, fx, fy, footW, m.base, con(Black));
    fill(img, fx + 1, fy + 1, footW - 2, m.base - 2, con(LGrey));
    // bevel needs two inner rows, one light and one dark. With base 2 there are none, the fill
    // above drew nothing, and the single line colours the lower row of the foot instead.
    if (m.base > 3)
        bevel(img, fx + 1, fy + 1, footW - 2, m.base - 2, con(White), con(DGrey));
    else
        hline(img, fx + 1, fx + footW - 2, fy + 1, con(LGrey));

    // Case.
    fill(img, x0, y0, cw, ch, con(Black));
    fill(img, x0 + 1, y0 + 1, cw - 2, ch - 2, con(LGrey));
    bevel(img, x0 + 1, y0 + 1, cw - 2, ch - 2, con(White), con(DGrey));
    // Corners a touch rounder than a box.
    for (int cx : {x0, x0 + cw - 1})
        for (int cy : {y0, y0 + ch - 1})
            px(img, cx, cy, kClear);

    // Screen: rim, glass, cells.
    const int sx = x0 + 1 + m.side, sy = y0 + 1 + m.above;
    // Passing the dark colour as the light one makes the screen look sunken. This bevel lies one
    // pixel outside the rim; at cell 1 the bezel is a single pixel wide, and the bevel would land
    // on the case's own highlight.
    if (m.cell > 1)
        bevel(img, sx - 1, sy - 1, sw + 2, sh + 2, con(DGrey), con(White));
    fill(img, sx, sy, sw, sh, con(Black));
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 10; ++c) {
            const QRgb col = con(hexdigit(kScreenScene[size_t(r)][size_t(c)]));
            // The + 1 steps over the black rim, which stays visible around the cells.
            fill(img, sx + 1 + c * m.cell, sy + 1 + r * m.cell, m.cell, m.cell, col);
        }
    // Glass glint in the top-left corner.
    px(img, sx + 1, sy + 1, mix(img.pixel(sx + 1, sy + 1), con(White), 0.6));
    // With cells of one pixel these two spots would fall on neighbouring cells, so the smallest
    // icon gets only the corner.
    if (m.cell >= 2) {
        px(img, sx + 2, sy + 1, mix(img.pixel(sx + 2, sy + 1), con(White), 0.35));
        px(img, sx + 1, sy + 2, mix(img.pixel(sx + 1, sy + 2), con(White), 0.35));
    }

    // Power lamp and a few vents on the bezel below the screen.
    const int ly = sy + sh + (m.below - (m.cell >= 2 ? 2 : 1)) / 2 + (m.cell >= 2 ? 1 : 0);
    // Places the lamp so that it ends under the last column of cells: in the 32-pixel icon the
    // cells cover columns 6 to 25 and the lamp columns 24 and 25.
    const int lx = x0 + cw - 2 - m.side - (m.cell >= 2 ? 2 : 1);
    fill(img, lx, ly, m.cell >= 2 ? 2 : 1, m.cell >= 3 ? 2 : 1, con(LGreen));
    if (m.cell >= 2) {
        for (int i = 0; i < (m.cell >= 3 ? 4 : 3); ++i)
            hline(img, sx + i * 3, sx + i * 3 + 1, ly, con(DGrey));
    }
    return img;
}

QImage icon_large(int size)
{
    QImage img = blank(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Coordinates below are given on a 256 x 256 grid and multiplied by u, pen widths included, so
    // a 128-pixel icon has the same shapes at half the size.
    const double u = size / 256.0;
    auto R = [u](double x, double y, double w, double h) { return QRectF(x * u, y * u, w * u, h * u); };

    // Stand.
    QPainterPath foot;
    foot.moveTo(70 * u, 236 * u);
    foot.lineTo(186 * u, 236 * u);
    foot.lineTo(176 * u, 216 * u);
    foot.lineTo(80 * u, 216 * u);
    foot.closeSubpath();
    p.setPen(QPen(QColor(0, 0, 0), 4 * u));
    p.setBrush(QColor(168, 168, 168));
    // Drawn before the foot and the case, which hide its ends: it spans 190 to 220, while the case
    // reaches down to 196 and the foot begins at 216.
    p.drawRect(R(108, 190, 40, 30));
    // The gradient runs in the painter's coordinates, not relative to the shape, so its ends are
    // scaled with u to match the foot's top and bottom.
    QLinearGradient fg(0, 216 * u, 0, 236 * u);
    fg.setColorAt(0, QColor(224, 224, 224));
    fg.setColorAt(1, QColor(150, 150, 150));
    p.setBrush(fg);
    p.drawPath(foot);

    // Case.
    QLinearGradient cg(0, 20 * u, 0, 200 * u);
    cg.setColorAt(0, QColor(228, 228, 228));
    cg.setColorAt(1, QColor(172, 172, 172));
    p.setBrush(cg);
    p.setPen(QPen(QColor(0, 0, 0), 5 * u));
    p.drawRoundedRect(R(12, 22, 232, 174), 18 * u, 18 * u);
    p.setPen(QPen(QColor(255, 255, 255, 200), 3 * u));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(R(19, 29, 218, 160), 13 * u, 13 * u);

    // Screen.
    const QRectF screen = R(32, 40, 192, 122);
    p.setPen(QPen(QColor(96, 96, 96), 4 * u));
    p.setBrush(QColor(0, 0, 0));
    p.drawRoundedRect(screen.adjusted(-4 * u, -4 * u, 4 * u, 4 * u), 10 * u, 10 * u);
    p.setPen(Qt::NoPen);
    // Ten cells of 18 take 180 of the screen's 192 units and six take 108 of its 122, which leaves
    // black margins of 6 and 7. The gap is taken out of each cell, so it does not change the
    // spacing.
    const double cw = 18 * u, gap = 1.5 * u;
    const double ox = screen.x() + (screen.width() - 10 * cw) / 2;
    const double oy = screen.y() + (screen.height() - 6 * cw) / 2;
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 10; ++c) {
            p.setBrush(QColor::fromRgb(con(hexdigit(kScreenScene[size_t(r)][size_t(c)]))));
            p.drawRect(QRectF(ox + c * cw + gap / 2, oy + r * cw + gap / 2, cw - gap, cw - gap));
        }
    // Glass reflection.
    QLinearGradient glare(screen.topLeft(), screen.center());
    glare.setColorAt(0, QColor(255, 255, 255, 90));
    glare.setColorAt(1, QColor(255, 255, 255, 0));
    QPainterPath shine;
    shine.moveTo(screen.topLeft());
    shine.lineTo(screen.x() + screen.width() * 0.55, screen.y());
    shine.lineTo(screen.x(), screen.y() + screen.height() * 0.7);
    shine.closeSubpath();
    // The pen is still NoPen from the cells, so the reflection has no outline. The gradient fades
    // to full transparency at the screen's centre.
    p.setBrush(glare);
    p.drawPath(shine);

    // Lamp and vents.
    p.setBrush(QColor(0, 255, 0));
    p.setPen(QPen(QColor(0, 96, 0), 2 * u));
    p.drawEllipse(R(206, 172, 12, 9));
    p.setPen(QPen(QColor(120, 120, 120), 4 * u, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 5; ++i)
        p.drawLine(QPointF((40 + i * 14) * u, 177 * u), QPointF((48 + i * 14) * u, 177 * u));
    p.end();
    return img;
}

// ---------------------------------------------------------------------------------------
// Splash pictures, 78 x 46

constexpr int kSW = 78, kSH = 46;

// The sunset scene shared by the full-colour picture and its 16-colour counterpart.
double far_ridge(int x) { return 26.0 - 5.0 * std::sin(x * 0.09 + 0.6) - 2.5 * std::sin(x * 0.23 + 2.0); }
// Both ridge functions return a row, and rows count downwards, so a pixel lies on a ridge when y
// >= ridge(x). This one stays between 26.5 and 36.5; where it lies below the last sky row, the
// nearer hills do not show.
double near_ridge(int x) { return 31.5 - 3.5 * std::sin(x * 0.07 + 3.3) - 1.5 * std::sin(x * 0.31 + 1.0); }
// The first row of the water; rows 0 to 32 are sky.
constexpr int kHorizon = 33;
// The half in kSunX puts the centre between columns 50 and 51, which makes the disc symmetrical.
constexpr double kSunX = 50.5, kSunY = 24.0, kSunR = 8.5;

QImage splash_sunset_truecolor()
{
    QImage img = blank(kSW, kSH, qRgb(0, 0, 0));
    const QRgb sky[] = {qRgb(16, 20, 72), qRgb(84, 40, 128), qRgb(212, 70, 104),
                        qRgb(252, 146, 64), qRgb(255, 222, 120)};
    auto sky_at = [&](double t) {
        // Five colours make four spans. t = 1 gives 4.0, but i is held at 3, so the blend runs
        // fully to sky[4] and does not read past it.
        t = std::clamp(t, 0.0, 1.0) * 4.0;
        const int i = std::min(int(t), 3);
        return mix(sky[i], sky[i + 1], t - i);
    };
    for (int y = 0; y < kSH; ++y)
        for (int x = 0; x < kSW; ++x) {
            QRgb c;
            if (y < kHorizon) {
                c = sky_at(double(y) / (kHorizon - 1));
                const double d = std::hypot(x - kSunX, (y - kSunY) * 1.0);
                // The comparison at the end multiplies by 0 or 1, so the disc itself gets no glow.
                // Outside it the strength falls from 0.5 at the rim to 0 six pixels further out:
                // at d = 11.5 it is 0.25.
                if (d < kSunR + 6)   // warm glow around the sun
                    c = mix(c, qRgb(255, 236, 170), 0.5 * (1 - (d - kSunR) / 6.0) * (d > kSunR));
                // The disc darkens from its centre outwards, and the branch after it blends a ring
                // one pixel wide into the sky, so the rim looks smooth.
                if (d <= kSunR)
                    c = mix(qRgb(255, 250, 210), qRgb(255, 200, 80), d / kSunR * 0.8);
                else if (d < kSunR + 1)
                    c = mix(qRgb(255, 210, 100), c, d - kSunR);
                // The ridges come after the sun so that they cover it, and the near ridge after
                // the far one.
                if (y >= far_ridge(x))
                    c = mix(qRgb(90, 44, 110), qRgb(60, 30, 80), (y - far_ridge(x)) / 8.0);
                if (y >= near_ridge(x))
                    c = qRgb(28, 14, 40);
            } else {
                // Water: the sky upside down, darker, with ripples and the sun's path.
                const int my = 2 * kHorizon - y - 1;
                // Row 33 mirrors row 32 and the last row, 45, mirrors row 20. Only the sky
                // gradient is reflected, without sun or ridges. The darkening grows from 0.35 to
                // 0.59 over those rows.
                c = mix(sky_at(double(my) / (kHorizon - 1)), qRgb(10, 10, 40), 0.35 + 0.02 * (y - kHorizon));
                // The distance from the sun's column, less an allowance that grows by 0.35 a row,
                // so the light path widens towards the viewer: path < 5 reaches 5 pixels to each
                // side at row 33 and 9.2 at row 45. The value is negative near the middle, hence
                // the max() below.
                const double path = std::abs(x - kSunX) - (y - kHorizon) * 0.35;
                // x / 3 changes every third pixel and three of seven values pass, which gives
                // dashes nine pixels long repeating every 21. The term y * 5 shifts them from row
                // to row.
                const bool ripple = ((x / 3 + y * 5) % 7) < 3;
                if (path < 5 && ripple)
                    c = mix(c, qRgb(255, 220, 130), 0.85 * (1 - std::max(0.0, path) / 5));
                else if (ripple && (y % 3) == 1)
                    c = mix(c, qRgb(255, 160, 140), 0.25);
            }
            img.setPixel(x, y, c);
        }
    // Painted last, over the first water row.
    hline(img, 0, kSW - 1, kHorizon, qRgb(40, 20, 56));
    return img;
}

QImage splash_sunset_console()
{
    QImage img = blank(kSW, kSH, con(Black));
    // Here each pixel has to be one of the console colours, so blends are made with ramp() and
    // bayer() and mix() is not used. The sun, ridge and path formulas repeat those of the
    // truecolour scene, and a change to one has to be made in both.
    const std::vector<int> sky = {Black, Blue, Magenta, Red, LRed, Yellow};
    const std::vector<int> water = {Red, Magenta, Blue, Blue, Black};
    for (int y = 0; y < kSH; ++y)
        for (int x = 0; x < kSW; ++x) {
            QRgb c;
            if (y < kHorizon) {
                // The ramp ends one row before the last sky row; row 32 goes slightly above 1 and
                // ramp() clamps it.
                c = ramp(sky, double(y) / (kHorizon - 2), x, y);
                const double d = std::hypot(x - kSunX, y - kSunY);
                // The glow is a sprinkle of yellow that thins from half of the pixels at the rim
                // to none 2.5 pixels further out.
                if (d < kSunR + 2.5 && d > kSunR)
                    c = bayer(x, y, 0.5 * (kSunR + 2.5 - d) / 2.5) ? con(Yellow) : c;
                if (d <= kSunR)
                    c = d < kSunR * 0.55 ? con(White) : con(Yellow);
                if (y >= far_ridge(x))
                    c = bayer(x, y, std::min(1.0, (y - far_ridge(x)) / 5.0)) ? con(Blue) : con(Magenta);
                if (y >= near_ridge(x))
                    c = con(Black);
            } else {
                // Runs from 0 on row 33 to exactly 1 on row 45, the last one.
                c = ramp(water, double(y - kHorizon) / (kSH - kHorizon - 1), x, y);
                const double path = std::abs(x - kSunX) - (y - kHorizon) * 0.35;
                const bool ripple = ((x / 3 + y * 5) % 7) < 3;
                if (path < 5 && ripple)
                    c = path < 1.5 ? con(Yellow) : con(LRed);
                else if (ripple && (y % 3) == 1 && y < kSH - 4)
                    c = con(y < kHorizon + 4 ? LRed : Magenta);
            }
            img.setPixel(x, y, c);
        }
    hline(img, 0, kSW - 1, kHorizon, con(Black));
    return img;
}

// Draws a one-pixel line from (x0, y0) to (x1, y1) without smoothing.
void line(QImage &img, int x0, int y0, int x1, int y1, QRgb c)
{
    // Taking the longer axis as the number of steps leaves no holes: from (43, 33) to (53, 49)
    // there are 16 steps, one for each row. When both ends coincide n is 0, and the test in the
    // loop avoids dividing by it while still drawing the point.
    const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= n; ++i) {
        const double t = n == 0 ? 0.0 : double(i) / n;
        px(img, int(std::lround(x0 + (x1 - x0) * t)), int(std::lround(y0 + (y1 - y0) * t)), c);
    }
}

QImage splash_logo()
{
    QImage img = blank(kSW, kSH, con(Black));
    constexpr int horizon = 33;
    Lcg rng{7};
    for (int i = 0; i < 34; ++i) {
        // The two variables are initialised in the order written, so the random sequence is used
        // the same way for each star.
        const int x = rng.below(kSW), y = rng.below(horizon - 2);
        const int kind = rng.below(8);
        // Of the eight kinds, one is white, two are light grey and five are dark grey.
        px(img, x, y, con(kind == 0 ? White : kind < 3 ? LGrey : DGrey));
    }
    // A striped sun sinking behind the horizon.
    for (int y = horizon - 14; y < horizon; ++y)
        for (int x = 0; x < kSW; ++x) {
            // The centre lies at (38.5, 32.5), on the lowest sky row, so only the upper half of
            // the disc is drawn.
            const double d = std::hypot(x - 38.5, y - horizon + 0.5);
            // The gaps come closer together towards the horizon. Their rows are left alone, so the
            // sky and its stars show through.
            const bool gap = y == 25 || y == 28 || y == 30 || y == 32;
            if (d <= 14.5 && !gap)
                px(img, x, y, con(y < 24 ? Yellow : y < 28 ? LRed : Red));
        }
    // Perspective grid of the floor.
    for (int k = -7; k <= 7; ++k)
        line(img, 39 + k * 4, horizon, 39 + k * 14, kSH + 3, con(Magenta));
    // The rows are 33, 35, 38, 41 and 45: the growing distance gives the perspective, and the last
    // is the bottom row. The lines above spread from 4 pixels apart at the horizon to 14 just
    // below the picture.
    for (int y : {horizon, horizon + 2, horizon + 5, horizon + 8, horizon + 12})
        hline(img, 0, kSW - 1, y, con(y < horizon + 5 ? Magenta : LMagenta));
    // KPX in chrome letters: sky above a dark horizon, pink below; outlined in black.
    const int cs = 3;
    // For scale 3 this is 62 x 23, with a clear margin of one pixel for outline(). The letters
    // therefore start at (1, 1).
    QImage logo = blank(block_word_width("KPX", cs) + 2, 7 * cs + 2);
    block_word("KPX", 1, 1, cs, cs, [&](int x, int y) {
        static const int bands[21] = {White, White, LCyan, LCyan, LCyan, LCyan, LCyan, LBlue, LBlue,
                                      LBlue, Blue, Magenta, Magenta, LMagenta, LMagenta, LMagenta,
                                      LMagenta, LMagenta, White, White, White};
        // Letter rows run from 1 to 21, so bands[j - 1] covers the whole table, one entry for each
        // of 7 x 3 pixel rows. Another scale needs a table of another length.
        for (int j = y; j < y + cs; ++j)
            hline(logo, x, x + cs - 1, j, con(bands[j - 1]));
    });
    outline(logo, con(Black));
    blit(img, logo, (kSW - logo.width()) / 2, 0);
    return img;
}

QImage splash_city()
{
    QImage img = blank(kSW, kSH, con(Black));
    // Night sky, darkest at the top.
    for (int y = 0; y < kSH; ++y)
        for (int x = 0; x < kSW; ++x)
            img.setPixel(x, y, ramp({Black, Blue, Blue}, double(y) / 40.0, x, y));
    Lcg rng{31};
    for (int i = 0; i < 26; ++i)
        px(img, rng.below(kSW), rng.below(22), con(rng.below(3) == 0 ? White : LGrey));
    // Moon with a couple of craters.
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 14; ++x) {
            // The moon fills a 14 x 14 box centred on 6.5. Pixels with x + y > 13 lie below the
            // diagonal through that centre, so only the lower right rim is shaded.
            const double d = std::hypot(x - 6.5, y - 6.5);
            if (d <= 6.2)
                px(img, 58 + x, 3 + y, con(d > 5.2 && x + y > 13 ? LGrey : White));
        }
    // The craters are in picture coordinates and have to be moved along with the 58 and 3 used for
    // the moon.
    px(img, 61, 7, con(LGrey)); px(img, 62, 7, con(LGrey)); px(img, 61, 8, con(LGrey));
    px(img, 66, 12, con(LGrey)); px(img, 64, 10, con(LGrey));
    // Buildings from back to front.
    struct Tower { int x, w, top, wall, lit; };
    const Tower back[] = {{0, 9, 22, DGrey, Brown}, {8, 7, 17, DGrey, Brown}, {22, 8, 20, DGrey, Brown},
                          {36, 10, 14, DGrey, Brown}, {52, 7, 21, DGrey, Brown}, {66, 12, 18, DGrey, Brown}};
    const Tower front[] = {{2, 11, 27, Black, Yellow}, {14, 9, 21, Black, Yellow}, {25, 12, 29, Black, Yellow},
                           {39, 9, 24, Black, Yellow}, {49, 13, 30, Black, Yellow}, {63, 8, 26, Black, Yellow},
                           {72, 6, 31, Black, Yellow}};
    auto tower = [&](const Tower &t, int seed) {
        fill(img, t.x, t.top, t.w, kSH - t.top, con(t.wall));
        // A generator of its own for each tower keeps its windows independent of how many numbers
        // the other towers used.
        Lcg r{unsigned(seed)};
        // Windows stand every third row and second column, and about two in five are lit. They
        // stop above row 41, clear of the street.
        for (int y = t.top + 2; y < kSH - 5; y += 3)
            for (int x = t.x + 1; x < t.x + t.w - 1; x += 2)
                if (r.below(5) < 2)
                    px(img, x, y, con(t.lit));
    };
    // Seeds run on from the back row to the front: 3 to 8, then 9 to 15. Adding a tower at the
    // back would therefore change the windows of all the front ones.
    int seed = 3;
    for (const Tower &t : back)
        tower(t, seed++);
    // An antenna with a red light on the tallest one.
    vline(img, 41, 9, 13, con(DGrey));
    // Column 41 belongs to the back tower that spans columns 36 to 45 and starts at row 14; the
    // mast takes rows 9 to 13 above it.
    px(img, 41, 8, con(LRed));
    for (const Tower &t : front)
        tower(t, seed++);
    // A sign in light magenta on the middle tower: K P X, one letter a row.
    const std::vector<std::string> sign = {
        "#.#", "##.", "#.#", "...", "##.", "#.#", "##.", "#..", "...", "#.#", ".#.", "#.#"};
    // The panel leaves a border of one pixel around the 3 x 12 lettering and lies within the front
    // tower on columns 14 to 22.
    fill(img, 16, 23, 5, 14, con(Magenta));
    paint_map(img, 17, 24, sign, {{'#', con(LMagenta)}});
    // Street with car lights.
    fill(img, 0, kSH - 4, kSW, 4, con(DGrey));
    hline(img, 0, kSW - 1, kSH - 4, con(LGrey));
    for (int x = 2; x < kSW; x += 8)
        hline(img, x, x + 3, kSH - 2, con(LGrey));
    fill(img, 20, kSH - 3, 2, 1, con(Yellow));
    fill(img, 55, kSH - 3, 2, 1, con(LRed));
    return img;
}

QImage splash_testcard()
{
    QImage img = blank(kSW, kSH, con(Black));
    const int topRow[] = {White, Yellow, LCyan, LGreen, LMagenta, LRed, LBlue, DGrey};
    // Each colour is the dark partner of the one above it, eight lower in the console numbering:
    // Yellow 14 over Brown 6.
    const int lowRow[] = {LGrey, Brown, Cyan, Green, Magenta, Red, Blue, Black};
    // Nine edges bound eight bars. The 76 columns inside the border would give 9.5 each, so the
    // widths are a mix of 9 and 10.
    const int edges[] = {1, 11, 20, 30, 39, 48, 58, 67, 77};
    for (int i = 0; i < 8; ++i) {
        fill(img, edges[i], 1, edges[i + 1] - edges[i], 14, con(topRow[i]));
        fill(img, edges[i], 31, edges[i + 1] - edges[i], 14, con(lowRow[i]));
    }
    // Band across the middle with the logo and two fine checker patches.
    hline(img, 1, kSW - 2, 16, con(DGrey));
    hline(img, 1, kSW - 2, 29, con(DGrey));
    // At scale 2 the word is 40 x 14, so it starts at column 19 and covers rows 16 to 29, the same
    // rows as the two grey lines it interrupts.
    const int s = 2, lw = block_word_width("KPX", s);
    const int lx = (kSW - lw) / 2, ly = 16;
    // The shadow is drawn first, one pixel right and down, so that the white letters lie on top.
    block_word("KPX", lx + 1, ly + 1, s, s, [&](int x, int y) { fill(img, x, y, s, s, con(DGrey)); });
    block_word("KPX", lx, ly, s, s, [&](int x, int y) { fill(img, x, y, s, s, con(White)); });
    for (int y = 19; y < 27; ++y)
        for (int x = 0; x < 8; ++x)
            if ((x + y) % 2 == 0) {
                px(img, 5 + x, y, con(White));
                px(img, 65 + x, y, con(White));
            }
    return img;
}

// ---------------------------------------------------------------------------------------
// Mouse, 32 x 32. Its two buttons are the pixels (9..15, 8..13) and (17..21, 8..13): the
// main window paints the mouse-button colours over exactly those.

QImage mouse()
{
    QImage img = blank(32, 32);
    // Body: rounded, lit from the top left, its right flank in shade.
    const int top = 5, bottom = 29;
    for (int y = top; y <= bottom; ++y) {
        // Pulls the outline in by 3 pixels on the first and last rows and by 1 on the rows next to
        // them, which rounds the body.
        const int inset = y == top || y == bottom ? 3 : y == top + 1 || y == bottom - 1 ? 1 : 0;
        const int l = 6 + inset, r = 26 - inset;
        // A full black row first; the inner colours then cover all but its two ends, which remain
        // as the outline. The first and last rows stay black throughout.
        hline(img, l, r, y, con(Black));
        if (y == top || y == bottom)
            continue;
        const bool upper = y == top + 1, lower = y >= bottom - 2;
        hline(img, l + 1, r - 1, y, upper ? con(White) : lower ? con(DGrey) : con(LGrey));
        if (!upper && !lower) {
            px(img, l + 1, y, con(White));
            px(img, r - 1, y, qRgb(96, 96, 96));
            px(img, r - 2, y, con(DGrey));
        }
        if (lower)
            px(img, r - 1, y, qRgb(96, 96, 96));
    }
    // The two buttons with their frame; the window colours their faces.
    frame(img, 8, 7, 15, 8, con(Black));
    vline(img, 16, 7, 14, con(Black));
    fill(img, 9, 8, 7, 6, con(LGrey));
    fill(img, 17, 8, 5, 6, con(LGrey));
    hline(img, 9, 15, 8, con(White));
    hline(img, 17, 21, 8, con(White));
    // Cable.
    for (auto [x, y] : std::vector<std::pair<int, int>>{{16, 4}, {16, 3}, {17, 2}, {18, 1}, {19, 1}, {20, 0}})
        px(img, x, y, con(Black));
    return img;
}

// ---------------------------------------------------------------------------------------
// On/off switch, 32 x 32: a plate with a toggle lever and a lamp, lit red when on.

QImage switch_icon(bool on)
{
    QImage img = blank(32, 32);
    // Plate with screws.
    fill(img, 1, 1, 30, 30, con(Black));
    fill(img, 2, 2, 28, 28, con(LGrey));
    bevel(img, 2, 2, 28, 28, con(White), con(DGrey));
    for (int c : {1, 30})
        for (int d : {1, 30})
            px(img, c, d, kClear);
    // Each screw is 2 x 2, at columns 4 and 5 or 26 and 27, so both sides keep three pixels to the
    // plate's edge.
    for (int sx : {4, 26})
        for (int sy : {4, 26}) {
            px(img, sx, sy, con(DGrey)); px(img, sx + 1, sy, con(DGrey));
            px(img, sx, sy + 1, con(DGrey)); px(img, sx + 1, sy + 1, con(White));
        }
    // Lamp at the top, in a dark bezel; a soft halo when lit.
    if (on)
        for (int y = 2; y < 18; ++y)
            for (int x = 8; x < 24; ++x) {
                // (15.5, 9.5) is the middle of the 8 x 8 lamp painted at (12, 6). The halo fades
                // from 0.45 at distance 4 to nothing at 7.5. It blends with the plate's pixels, so
                // it has to come after the plate, and before the lamp that covers its inner edge.
                const double d = std::hypot(x - 15.5, y - 9.5);
                if (d < 7.5 && d > 4)
                    px(img, x, y, mix(img.pixel(x, y), con(LRed), 0.45 * (7.5 - d) / 3.5));
            }
    const std::vector<std::string> lamp = {
        "..kkkk..",
        ".kaaaak.",
        "kahaaaak",
        "kaaaaaak",
        "kaaaaaak",
        "kaaaaabk",
        ".kaaabk.",
        "..kkkk..",
    };
    paint_map(img, 12, 6, lamp,
              {{'k', con(Black)},
               {'a', on ? con(LRed) : qRgb(96, 0, 0)},
               {'h', on ? con(White) : qRgb(160, 64, 64)},
               {'b', on ? con(Red) : qRgb(64, 0, 0)}});
    // Slide toggle: a sunken track with the knob at the right (on) or the left (off).
    const std::vector<std::string> track = {
        "..kkkkkkkkkkkkkk..",
        ".kttttttttttttttk.",
        "kttttttttttttttttk",
        "kttttttttttttttttk",
        "kttttttttttttttttk",
        "kttttttttttttttttk",
        ".kttttttttttttttk.",
        "..kkkkkkkkkkkkkk..",
    };
    const QRgb groove = on ? con(Red) : con(DGrey);
    paint_map(img, 7, 18, track, {{'k', con(Black)}, {'t', groove}});
    // Columns 9 to 22 are exactly the groove pixels in the track's second row, so the shadow
    // leaves the black outline intact.
    hline(img, 9, 22, 19, on ? qRgb(80, 0, 0) : qRgb(96, 96, 96));   // inner shadow
    const std::vector<std::string> knob = {
        "..kkkk..",
        ".kwwwgk.",
        "kwwggggk",
        "kwggggdk",
        "kwggggdk",
        "kgggdddk",
        ".kgdddk.",
        "..kkkk..",
    };
    // The track covers columns 7 to 24 and the knob is 8 wide, so at 17 or 7 it sits flush with
    // one end. It is painted after the track and the shadow to cover them.
    paint_map(img, on ? 17 : 7, 18, knob,
              {{'k', con(Black)}, {'w', con(White)}, {'g', con(LGrey)}, {'d', con(DGrey)}});
    return img;
}

// ---------------------------------------------------------------------------------------
// Notice, 32 x 32: a smooth rainbow turned into a row of console colours.

QImage notice()
{
    QImage img = blank(32, 32);
    // Smooth strip on top.
    fill(img, 1, 1, 30, 11, con(Black));
    for (int y = 2; y < 11; ++y)
        for (int x = 2; x < 30; ++x) {
            // The factor 0.83 ends the hues near magenta, at about 0.80 in the last column, before
            // they return to red. Over the nine rows saturation falls from 0.9 to 0.5 and
            // brightness rises from 0.75 to 0.99, so both stay within the 0 to 1 that fromHsvF
            // accepts.
            const QColor c = QColor::fromHsvF(std::fmod((x - 2) / 28.0 * 0.83, 1.0), 0.9 - (y - 2) * 0.05,
                                              0.75 + (y - 2) * 0.03);
            img.setPixel(x, y, c.rgb());
        }
    // Arrow.
    const std::vector<std::string> arrow = {
        "...kkkkk...",
        "...kyyyk...",
        "...kyyyk...",
        "kkkkyyykkkk",
        ".kyyyyyyyk.",
        "..kyyyyyk..",
        "...kyyyk...",
        "....kyk....",
        ".....k.....",
    };
    paint_map(img, 11, 11, arrow, {{'k', con(Black)}, {'y', con(Yellow)}});
    // Chunky console colours below.
    fill(img, 1, 20, 30, 11, con(Black));
    // The first six are the upper row of blocks and the last six their dark partners, read below
    // as blocks[i + 6].
    const int blocks[] = {LRed, Yellow, LGreen, LCyan, LBlue, LMagenta, Red, Brown, Green, Cyan, Blue, Magenta};
    for (int i = 0; i < 6; ++i) {
        fill(img, 2 + i * 5 - (i > 0 ? 0 : 0), 21, i == 5 ? 4 : 5, 4, con(blocks[i]));
        fill(img, 2 + i * 5, 25, i == 5 ? 4 : 5, 5, con(blocks[i + 6]));
    }
    // Re-draw the arrow tip over the lower strip's edge.
    paint_map(img, 11, 11, arrow, {{'y', con(Yellow)}});
    return img;
}

// ---------------------------------------------------------------------------------------

// Pictures side by side, each enlarged `zoom` times, on the window's grey.
QImage contact_sheet(const std::vector<QImage> &pics, int zoom, int cols)
{
    const int pad = 2 * zoom;
    // Cells take the size of the largest picture, so pictures of mixed sizes line up at their top
    // left corners.
    int cellW = 0, cellH = 0;
    for (const QImage &p : pics) {
        cellW = std::max(cellW, p.width() * zoom);
        cellH = std::max(cellH, p.height() * zoom);
    }
    // Rounds up, so five pictures in two columns get three rows.
    const int rowsN = (int(pics.size()) + cols - 1) / cols;
    QImage sheet = blank((cellW + pad) * cols + pad, (cellH + pad) * rowsN + pad, qRgb(192, 192, 192));
    QPainter p(&sheet);
    for (size_t i = 0; i < pics.size(); ++i) {
        const int x = pad + int(i % size_t(cols)) * (cellW + pad), y = pad + int(i / size_t(cols)) * (cellH + pad);
        // Without a smoothing hint the painter repeats pixels, so they appear as sharp squares.
        // Clear parts let the grey show through, as drawImage blends.
        p.drawImage(QRect(x, y, pics[i].width() * zoom, pics[i].height() * zoom), pics[i]);
    }
    p.end();
    return sheet;
}

bool opaque(const QImage &img)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) != 255)
                return false;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--sheets")) {
        std::fprintf(stderr, "usage: mkart OUTDIR [--sheets DIR]\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const QString sheetDir = argc == 4 ? QString::fromLocal8Bit(argv[3]) : QString();
    // mkpath also succeeds when the folder already exists, so the tool can be run again over its
    // own output.
    if (!QDir().mkpath(out.path()) || (!sheetDir.isEmpty() && !QDir().mkpath(sheetDir))) {
        std::fprintf(stderr, "mkart: cannot create the output folders\n");
        return 1;
    }

    // A failed write is counted and the rest still gets written; the count only decides the exit
    // code at the end.
    int failures = 0;
    auto save = [&](const QString &path, const QImage &img) {
        // Opaque pictures are stored without an alpha channel.
        const QImage stored = opaque(img) ? img.convertToFormat(QImage::Format_RGB32) : img;
        if (!stored.save(path, "PNG")) {
            std::fprintf(stderr, "mkart: cannot write %s\n", qPrintable(path));
            ++failures;
        }
    };
    // Writes the group's pictures, and its contact sheet when asked.
    std::vector<QImage> everything;
    auto group = [&](const char *sheet, int zoom, int cols,
                     const std::vector<std::pair<QString, QImage>> &pics) {
        std::vector<QImage> shown;
        for (const auto &[name, img] : pics) {
            save(out.filePath(name), img);
            shown.push_back(img);
            // Leaves the 128 and 256 pixel icons out of the sheet at actual size, where they would
            // stretch the cell of every other picture.
            if (img.width() <= 80)
                everything.push_back(img);
        }
        if (!sheetDir.isEmpty()) {
            // pics[0] below is the mouse only as long as it is listed first in the group called
            // "small".
            if (std::string(sheet) == "small") {
                // The mouse again with button colours where the main window paints them.
                QImage m = pics[0].second;
                fill(m, 9, 8, 7, 6, con(LRed));
                fill(m, 17, 8, 5, 6, con(LBlue));
                shown.push_back(m);
            }
            save(QDir(sheetDir).filePath(QString("sheet_%1.png").arg(sheet)), contact_sheet(shown, zoom, cols));
        }
    };

    // The numbers follow the field order of MonitorLayout: size, cell, left, top, side, above,
    // below, neck, base.
    group("icons", 8, 3, {{"icon_16.png", icon_pixel({16, 1, 1, 1, 1, 1, 2, 1, 2})},
                          {"icon_32.png", icon_pixel({32, 2, 1, 2, 3, 2, 5, 2, 4})},
                          {"icon_48.png", icon_pixel({48, 3, 2, 3, 5, 4, 7, 3, 6})},
                          {"icon_64.png", icon_pixel({64, 4, 3, 5, 7, 5, 9, 5, 8})}});
    // The larger sizes (the desktop's icon theme) are drawn smooth.
    group("icon256", 2, 2, {{"icon_128.png", icon_large(128)}, {"icon_256.png", icon_large(256)}});
    const std::vector<std::pair<QString, QImage>> splashes = {{"splash_0.png", splash_sunset_truecolor()},
                                                              {"splash_1.png", splash_logo()},
                                                              {"splash_2.png", splash_sunset_console()},
                                                              {"splash_3.png", splash_city()},
                                                              {"splash_4.png", splash_testcard()}};
    group("splash", 6, 2, splashes);
    std::vector<std::pair<QString, QImage>> tools;
    // In the order of the program's tool table.
    for (const char *tool : {"pixel", "line", "box", "text", "fill", "draw", "select", "pick"}) {
        // Up comes before down, so tool i is at index 2 * i and its pressed form one after it. The
        // mock-up of the main window below depends on this.
        tools.emplace_back(QString("tool_%1_up.png").arg(tool), tool_button(tool, false));
        tools.emplace_back(QString("tool_%1_down.png").arg(tool), tool_button(tool, true));
    }
    group("tools", 8, 4, tools);
    group("small", 8, 5, {{"mouse.png", mouse()},
                          {"switch_on.png", switch_icon(true)},
                          {"switch_off.png", switch_icon(false)},
                          {"notice.png", notice()}});
    if (!sheetDir.isEmpty()) {
        // Has to follow all the group() calls, since they fill the list.
        save(QDir(sheetDir).filePath("sheet_actual_size.png"), contact_sheet(everything, 1, 6));
        // The pictures in place: the left column of the main window, and the splash window.
        QImage column = blank(146, 328, qRgb(192, 192, 192));
        for (int i = 0; i < 8; ++i) {
            // Steps of 36 and 22 leave 3 and 4 pixels between buttons of 33 x 18; eight tools fill
            // two rows and two places of the third.
            const QPoint at(6 + 36 * (i % 3), 64 + 22 * (i / 3));   // three rows of three
            // The first tool is shown pressed, the others up.
            blit(column, tools[size_t(i) * 2 + (i == 0 ? 1 : 0)].second, at.x(), at.y());
        }
        blit(column, notice(), 9 + 48, 192 + 8);
        QImage m = mouse();
        fill(m, 9, 8, 7, 6, con(White));
        fill(m, 17, 8, 5, 6, con(Black));
        blit(column, m, 113, 283);
        // Cuts off the top 60 rows, which nothing was drawn on.
        std::vector<QImage> shown = {column.copy(0, 60, 146, 268)};
        for (const auto &[name, picture] : splashes) {
            QImage window = blank(181, 70, qRgb(192, 192, 192));
            bevel(window, 3, 0, 175, 66, con(White), con(DGrey));
            blit(window, picture, 48, 13);
            shown.push_back(window);
        }
        save(QDir(sheetDir).filePath("sheet_in_place.png"), contact_sheet(shown, 2, 3));
    }
    return failures == 0 ? 0 : 1;
}
