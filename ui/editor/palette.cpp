// SPDX-License-Identifier: MIT
#include "ui/editor/palette.h"

#include "core/color/consolecolor.h"
#include "ui/common/cues.h"
#include "ui/common/form.h"
#include "ui/common/look.h"
#include "ui/common/shownpalette.h"
#include "ui/editor/canvasview.h"

#include <QMouseEvent>
#include <QScrollBar>

#include <utility>

namespace kpx {

namespace {

// QColor::name() gives "#rrggbb", so alpha is dropped: opaque red with a border becomes
// "background-color: #ff0000; border: 1px solid black;".
QString colorStyle(QRgb c, bool border)
{
    return QStringLiteral("background-color: %1;%2")
        .arg(QColor(c).name(), border ? QStringLiteral(" border: 1px solid black;") : QString());
}

} // namespace

SwatchLabel::SwatchLabel(int index, QWidget *parent) : ClickLabel(parent)
{
    // Looks the colour up again on each call, so the same lambda serves for the first painting and
    // for repainting when the shown palette changes.
    const auto paint = [this, index] { setStyleSheet(colorStyle(shown(console_rgb(kSwatches[index].color)), true)); };
    paint();
    ShownPalette::follow(this, paint);
    onPress = [this, index](Qt::MouseButton button) {
        // Buttons other than left, right and middle give code 0 and emit nothing.
        if (const int b = button_code(button)) emit pressed(index, b);
    };
}

Palette::Palette(Cues &cues, QWidget *window) : QObject(window), m_cues(cues)
{
    Form form(window);
    for (int i = 0; i < int(kSwatches.size()); ++i) {
        const Swatch &s = kSwatches[i];
        const QByteArray name = "lblColorSample_" + QByteArray::number(i);
        // Swatches are 50 x 12 on a 54 x 13 pitch, leaving gaps of 4 and 1: column 1, row 1 lands
        // at (201, 305).
        auto *swatch = form.place(new SwatchLabel(i, window),
                                  {Control::Made, name.constData(), "", {147 + 54 * s.column, 292 + 13 * s.row, 50, 12}});
        connect(swatch, &SwatchLabel::pressed, this, &Palette::pressSwatch);
    }
    form.add({
        {Control::Picture, "lblButtonLeft", "", {122, 291, 7, 6}},
        {Control::Picture, "lblButtonRight", "", {130, 291, 5, 6}},
    });
    m_left = form.get<QLabel>("lblButtonLeft");
    m_right = form.get<QLabel>("lblButtonRight");
    showPatches();
    ShownPalette::follow(this, [this] { showPatches(); });

    m_size = static_cast<QScrollBar *>(form.add({Control::HScroll, "PIXELsize", "", {12, 152, 88, 11}}));
    m_size->setRange(1, 20);
    m_size->setSingleStep(1);
    m_size->setPageStep(1);
    m_size->setValue(1);
    m_readout = static_cast<QLabel *>(form.add({Control::Label, "lblPIXELSize", "1", {55, 138, 18, 12}, Face::Small}));
    // Connected last, so setting the range and value above emits no brushSizeChanged and the
    // handler never runs before m_readout is set; the label's initial "1" matches the starting
    // value.
    connect(m_size, &QScrollBar::valueChanged, this, [this](int v) {
        m_readout->setText(number_text(v));
        emit brushSizeChanged(v);
    });
}

void Palette::pressSwatch(int index, int button)
{
    m_cues.play(Cue::Click);
    setColor(button, console_rgb(kSwatches[index].color));
}

// Takes button_code() values: 1 sets left, 2 sets right, and any other code, such as 4 for middle,
// leaves both colours as they were.
void Palette::setColor(int button, QRgb color)
{
    if (button == 1) m_colors.left = color;
    if (button == 2) m_colors.right = color;
    showPatches();
}

void Palette::swapColors()
{
    std::swap(m_colors.left, m_colors.right);
    showPatches();
}

// shown() is applied only for display; m_colors keeps the unconverted colours, so a palette change
// needs just a repaint. Both labels must exist before the first call.
void Palette::showPatches()
{
    m_left->setStyleSheet(colorStyle(shown(m_colors.left), false));
    m_right->setStyleSheet(colorStyle(shown(m_colors.right), false));
}

} // namespace kpx
