#include "ui/editor/palette.h"

#include "core/color/consolecolor.h"
#include "ui/common/cues.h"
#include "ui/common/look.h"
#include "ui/editor/canvasview.h"

#include <QMouseEvent>
#include <QScrollBar>

namespace kpx {

namespace {

QString colorStyle(QRgb c, bool border)
{
    return QStringLiteral("background-color: %1;%2")
        .arg(QColor(c).name(), border ? QStringLiteral(" border: 1px solid black;") : QString());
}

} // namespace

SwatchLabel::SwatchLabel(int index, QWidget *parent) : QLabel(parent), m_index(index)
{
    setObjectName(QStringLiteral("lblColorSample_%1").arg(index));
    const Swatch &s = kSwatches[index];
    setGeometry(147 + 54 * s.column, 292 + 13 * s.row, 50, 12);
    setStyleSheet(colorStyle(console_rgb(s.color), true));
}

void SwatchLabel::mousePressEvent(QMouseEvent *e)
{
    if (const int b = button_code(e->button())) emit pressed(m_index, b);
}

Palette::Palette(Cues &cues, QWidget *window) : QObject(window), m_cues(cues)
{
    for (int i = 0; i < int(kSwatches.size()); ++i) {
        auto *swatch = new SwatchLabel(i, window);
        connect(swatch, &SwatchLabel::pressed, this, &Palette::pressSwatch);
    }
    m_left = new QLabel(window);
    m_left->setObjectName(QStringLiteral("lblButtonLeft"));
    m_left->setGeometry(122, 291, 7, 6);
    m_right = new QLabel(window);
    m_right->setObjectName(QStringLiteral("lblButtonRight"));
    m_right->setGeometry(130, 291, 5, 6);
    showPatches();

    m_size = new QScrollBar(Qt::Horizontal, window);
    m_size->setObjectName(QStringLiteral("PIXELsize"));
    m_size->setGeometry(12, 152, 88, 11);
    m_size->setRange(1, 20);
    m_size->setSingleStep(1);
    m_size->setPageStep(1);
    m_size->setValue(1);
    m_readout = new QLabel(QStringLiteral("1"), window);
    m_readout->setObjectName(QStringLiteral("lblPIXELSize"));
    m_readout->setGeometry(55, 138, 18, 12);
    m_readout->setFont(small_font());
    connect(m_size, &QScrollBar::valueChanged, this, [this](int v) {
        m_readout->setText(number_text(v));
        emit brushSizeChanged(v);
    });
}

void Palette::pressSwatch(int index, int button)
{
    m_cues.play(Cue::Click);
    const QRgb color = console_rgb(kSwatches[index].color);
    if (button == 1) m_colors.left = color;
    if (button == 2) m_colors.right = color;
    showPatches();
}

void Palette::showPatches()
{
    m_left->setStyleSheet(colorStyle(m_colors.left, false));
    m_right->setStyleSheet(colorStyle(m_colors.right, false));
}

} // namespace kpx
