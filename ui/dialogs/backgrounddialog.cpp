#include "ui/dialogs/backgrounddialog.h"
#include "ui/common/look.h"

#include "ui/common/cues.h"
#include "ui/common/helpwindow.h"
#include "core/canvas/document.h"
#include "core/color/consolecolor.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QPushButton>

namespace kpx {

namespace {

// Swatch index and console colour, column by column: the normal colours over the bright ones.
constexpr int kTopRow[8][2] = {{0, 0}, {3, 7}, {4, 4}, {5, 6}, {6, 2}, {7, 3}, {1, 1}, {8, 5}};
constexpr int kBottomRow[8][2] = {{40, 15}, {41, 8}, {42, 12}, {43, 14}, {44, 10}, {45, 11}, {46, 9}, {47, 13}};

} // namespace

ColorSwatch::ColorSwatch(int index, int consoleColor, QWidget *parent)
    : QLabel(parent), m_index(index), m_color(console_rgb(consoleColor))
{
    setObjectName(QStringLiteral("lblFC"));
    setProperty("index", index);
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor::fromRgb(m_color));
    setPalette(p);
}

void ColorSwatch::mousePressEvent(QMouseEvent *event)
{
    QLabel::mousePressEvent(event);
    emit clicked(m_color);
}

BackgroundDialog::BackgroundDialog(Cues &cues, Document &document, QWidget *parent)
    : QDialog(parent), m_cues(cues), m_document(document)
{
    setObjectName(QStringLiteral("frmFCSelect"));
    setWindowTitle(QStringLiteral("Select BackGround Color"));
    setProperty("helpContextId", 7000);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setModal(true);
    setFixedSize(412, 137);

    auto *label1 = new QLabel(QStringLiteral("ANSI-Matched Solid Background Colors:"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->setGeometry(14, 10, 174, 9);
    auto *label3 = new QLabel(QStringLiteral("ANSI-Matched Solid Foreground Colors:"), this);
    label3->setObjectName(QStringLiteral("Label3"));
    label3->setGeometry(14, 88, 174, 9);
    for (QLabel *label : {label1, label3}) label->setFont(small_font());

    for (int column = 0; column < 8; ++column) {
        auto *top = new ColorSwatch(kTopRow[column][0], kTopRow[column][1], this);
        top->setGeometry(11 + 39 * column, 26, 35, 50);
        auto *bottom = new ColorSwatch(kBottomRow[column][0], kBottomRow[column][1], this);
        bottom->setGeometry(11 + 39 * column, 105, 35, 12);
        for (ColorSwatch *swatch : {top, bottom}) {
            connect(swatch, &ColorSwatch::clicked, this, &BackgroundDialog::applyColor);
            m_swatches << swatch;
        }
    }

    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("Line1"));
    line->setFrameShape(QFrame::VLine);
    line->setGeometry(327, 12, 1, 116);

    auto *help = new QPushButton(QStringLiteral("&Help"), this);
    help->setObjectName(QStringLiteral("cmdHelp"));
    help->setGeometry(339, 8, 66, 26);
    help->setAutoDefault(false);
    connect(help, &QPushButton::clicked, this, [this] {
        press_help_key(this);
    });
    auto *ok = m_ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QStringLiteral("cmdExit"));
    ok->setGeometry(339, 104, 66, 26);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] {
        m_cues.play(Cue::Confirm);
        accept();
    });

    // Centred on the main window.
    QWidget *main = parent;
    while (main && main->parentWidget()) main = main->parentWidget();
    if (main) {
        const QRect frame = main->frameGeometry();
        move(frame.left() + (frame.width() - width()) / 2, frame.top() + (frame.height() - height()) / 2);
    }
}

ColorSwatch *BackgroundDialog::swatch(int index) const
{
    for (ColorSwatch *s : m_swatches)
        if (s->index() == index) return s;
    return nullptr;
}

void BackgroundDialog::applyColor(QRgb color)
{
    m_document.edit([color](Canvas &canvas) { canvas.setBackgroundColor(color); });
    emit backgroundChanged(color);
}

void BackgroundDialog::keyPressEvent(QKeyEvent *event)
{
    // Esc presses OK, as Enter does: there is nothing to cancel.
    if (event->key() == Qt::Key_Escape) {
        m_ok->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void BackgroundDialog::closeEvent(QCloseEvent *event)
{
    QDialog::closeEvent(event);
    deleteLater();
}

} // namespace kpx
