// SPDX-License-Identifier: MIT
#include "ui/dialogs/textdialog.h"
#include "ui/common/form.h"
#include "ui/common/look.h"

#include "core/canvas/canvas.h"
#include "ui/common/cues.h"
#include "ui/common/helpwindow.h"
#include "ui/common/messages.h"
#include "core/text/textstyles.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProcess>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <algorithm>
#include <cmath>

namespace kpx {

namespace {

constexpr int kHelpContext = 8000;
constexpr int kFirstSize = 4, kLastSize = 32, kDefaultSizePosition = 4;
constexpr int kLastNudgeColumn = 78;

// The arrow on a nudge button: a small triangle pointing the way the text moves (dx, dy each
// -1, 0 or 1), drawn at the screen's scale so it stays sharp. A diagonal one is a right-angled
// triangle in the corner it points to (a turned arrowhead reads as pointing sideways).
QIcon nudge_arrow(int dx, int dy, qreal ratio)
{
    const int side = 9;
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath arrow;
    if (dx != 0 && dy != 0) {
        const double near = 1.5, far = side - 1.5;
        const QPointF corner(dx < 0 ? near : far, dy < 0 ? near : far);
        arrow.moveTo(corner);
        arrow.lineTo(dx < 0 ? far : near, corner.y());
        arrow.lineTo(corner.x(), dy < 0 ? far : near);
    } else {
        p.translate(side / 2.0, side / 2.0);
        p.rotate(std::atan2(double(dy), double(dx)) * 180.0 / M_PI);   // the arrow below points right
        const double r = side / 2.0;
        arrow.moveTo(r, 0);
        arrow.lineTo(-r * 0.6, -r * 0.8);
        arrow.lineTo(-r * 0.6, r * 0.8);
    }
    arrow.closeSubpath();
    p.fillPath(arrow, Qt::black);
    p.end();
    return QIcon(pixmap);
}

// Window geometry is laid out in twips, 15 to a pixel.

// Every face the font system offers, in alphabetical order regardless of case.
QStringList sortedFontFamilies()
{
    QStringList families;
    for (const QString &family : QFontDatabase::families())
        if (!QFontDatabase::isPrivateFamily(family)) families << family;
    std::stable_sort(families.begin(), families.end(), [](const QString &a, const QString &b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    families.removeDuplicates();
    return families;
}

} // namespace

TextDialog::TextDialog(Cues &cues, QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_cues(cues), m_canvas(Canvas::Width, Canvas::Height, QImage::Format_RGB32),
      m_preview(Canvas::Width, Canvas::Height, QImage::Format_RGB32)
{
    setup_form_window(this, "frmText", "Text Tool", QSize(523, 186), kHelpContext, small_font());
    setModal(true);

    m_canvas.fill(Qt::black);
    m_preview.fill(Qt::black);
    buildControls();

    // Centred over the main window.
    centre_over(this, parent);
}

void TextDialog::buildControls()
{
    // The text box comes first in the tab order.
    Form form(this);
    form.add({
        {Control::TextBox, "txtMSG", "", twips(480, 135, 3000, 360), Face::Dialog, WhiteBox},
        {Control::Label, "lblx", "Text:", twips(135, 240, 315, 135)},
        {Control::Check, "chkBold", "Bold", twips(3630, 120, 675, 195), Face::Inherit, Ticked},
        {Control::Check, "chkItalic", "Italic", twips(3630, 330, 660, 195)},
        {Control::Button, "cmdChar", "&Char Map", twips(4380, 180, 780, 300)},
        {Control::Label, "Label1", "Font:", twips(225, 705, 315, 135)},
        {Control::List, "cboFont", "", twips(585, 660, 2295, 270)},
        {Control::Label, "Label2", "Size:", twips(3090, 705, 315, 135)},
        {Control::List, "cboFontSize", "", twips(3420, 660, 705, 270)},
        {Control::Label, "Label3", "Preview:", twips(4425, 690, 525, 165)},
        {Control::Picture, "picSample", "", twips(4725, 1110, 1200, 720)},
    });

    // Each nudge button sits on the side or corner of the preview it moves the text towards.
    struct Nudge { const char *name; int left, top; NudgeStep step; };
    const Nudge nudges[] = {
        {"cmdUL", 4530, 900, {-1, true, -1, true}},
        {"cmdUP", 5235, 900, {-1, true, 0, false}},
        {"cmdUR", 5925, 900, {-1, true, 1, true}},
        {"cmdLEFT", 4515, 1380, {0, false, -1, false}},
        {"cmdRIGHT", 5940, 1380, {0, false, 1, false}},
        {"cmdDL", 4530, 1830, {1, false, -1, true}},
        {"cmdDOWN", 5235, 1845, {1, false, 0, false}},
        {"cmdDR", 5925, 1830, {1, false, 1, false}},
    };
    for (const Nudge &n : nudges) {
        QWidget *b = form.add({Control::Button, n.name, "", twips(n.left, n.top, 200, 200)});
        auto *button = static_cast<QPushButton *>(b);
        button->setIcon(nudge_arrow(n.step.dx, n.step.dy, button->devicePixelRatioF()));
        button->setIconSize(QSize(9, 9));
        button->setToolTip(QStringLiteral("Move the text one pixel"));
        const NudgeStep step = n.step;
        connect(static_cast<QPushButton *>(b), &QPushButton::clicked, this, [this, step] { nudge(step); });
    }

    // Styles 6 to 8 sit below the visible area, hidden and disabled.
    m_styles = new QButtonGroup(this);
    for (int i = 0; i < kTextStyleCount; ++i) {
        const QByteArray name = "optTextStyle_" + QByteArray::number(i);
        const QRect at = i <= 5 ? twips(180, 1080 + 240 * i, i == 5 ? 3855 : 4000, 200)
                                : twips(270, 3780 + 240 * (i - 6), 4000, 200);
        QWidget *opt = form.add({Control::Option, name.constData(), kStyleCaptions[i], at, Face::Inherit,
                                 i <= 5 ? 0u : Disabled | Hidden});
        opt->setProperty("index", i);
        m_styles->addButton(static_cast<QRadioButton *>(opt), i);
    }

    const int lineX = twips(6480, 0, 0, 0).x();
    const QRect line(QPoint(lineX, twips(0, 180, 0, 0).y()), QPoint(lineX, twips(0, 2580, 0, 0).y()));
    form.add({
        {Control::Check, "chkButtonReverse", "Use Reverse Button Colors", twips(4365, 2280, 1950, 255)},
        {Control::VLine, "Line1", "", line},
        {Control::Button, "cmdHelp", "&Help", twips(6660, 60, 1065, 495), Face::Dialog},
        {Control::Button, "cmdOK", "&Apply", twips(6660, 1620, 1110, 495), Face::Dialog, DefaultButton},
        {Control::Button, "cmdCancel", "&Cancel", twips(6705, 2160, 1050, 495), Face::Dialog},
    });
    connectControls(form);
}

// Keeps the controls the dialog works with, fills the lists and connects everything.
void TextDialog::connectControls(const Form &form)
{
    m_txtMSG = form.get<QLineEdit>("txtMSG");
    m_txtMSG->installEventFilter(this);
    m_chkBold = form.get<QCheckBox>("chkBold");
    m_chkItalic = form.get<QCheckBox>("chkItalic");
    m_chkButtonReverse = form.get<QCheckBox>("chkButtonReverse");
    m_cboFont = form.get<QComboBox>("cboFont");
    m_cboFontSize = form.get<QComboBox>("cboFontSize");
    m_picSample = form.get<QLabel>("picSample");
    m_picSample->setFixedSize(Canvas::Width, Canvas::Height);
    auto *cmdChar = form.get<QPushButton>("cmdChar");
    auto *cmdHelp = form.get<QPushButton>("cmdHelp");
    auto *cmdOK = form.get<QPushButton>("cmdOK");
    auto *cmdCancel = form.get<QPushButton>("cmdCancel");

    // The lists: fonts first (no size yet, so no redraw), then sizes, whose selection draws.
    m_cboFont->addItems(sortedFontFamilies());
    m_cboFont->setCurrentIndex(m_cboFont->count() > 0 ? 0 : -1);
    connect(m_cboFont, &QComboBox::currentIndexChanged, this, [this] {
        if (m_cboFontSize->currentIndex() >= 0) redraw();
    });
    for (int size = kFirstSize; size <= kLastSize; ++size)
        m_cboFontSize->addItem(QLatin1Char(' ') + QString::number(size));
    connect(m_cboFontSize, &QComboBox::currentIndexChanged, this, [this] { redraw(); });
    m_cboFontSize->setCurrentIndex(kDefaultSizePosition);

    connect(m_txtMSG, &QLineEdit::textChanged, this, [this] { redraw(); });
    for (QCheckBox *c : {m_chkBold, m_chkItalic, m_chkButtonReverse})
        connect(c, &QCheckBox::clicked, this, [this] { redraw(); });
    connect(m_styles, &QButtonGroup::idClicked, this, [this](int id) { draw_styled_text(id); });
    connect(cmdChar, &QPushButton::clicked, this, [this] { startCharacterMap(); });
    connect(cmdHelp, &QPushButton::clicked, this, [this] {
        // Help is the F1 key of this window, which opens the help at its context.
        press_help_key(this);
    });
    connect(cmdOK, &QPushButton::clicked, this, [this] { apply(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cancel(); });
}

void TextDialog::start(const QImage &canvas, QPoint origin, QRgb left, QRgb right)
{
    m_canvas = canvas.convertToFormat(QImage::Format_RGB32);
    m_preview = m_canvas;
    m_origin = origin;
    m_left = left;
    m_right = right;
    m_result.reset();
    refreshPreview();
}

std::optional<QImage> TextDialog::run(const QImage &canvas, QPoint origin, QRgb left, QRgb right)
{
    start(canvas, origin, left, right);
    exec();
    return m_result;
}

void TextDialog::redraw()
{
    draw_styled_text(m_textStyle);
}

void TextDialog::draw_styled_text(int style)
{
    m_textStyle = style;
    m_preview = m_canvas.copy();

    StyledText t;
    t.text = m_txtMSG->text();
    t.font = text_tool_font(m_cboFont->currentText(), m_cboFontSize->currentText().trimmed().toInt(),
                            m_chkBold->isChecked(), m_chkItalic->isChecked());
    t.origin = m_origin;
    t.style = style;
    t.left = m_left;
    t.right = m_right;
    t.reverse = m_chkButtonReverse->isChecked();
    const QString error = kpx::draw_styled_text(m_preview, t);
    refreshPreview();
    if (!error.isEmpty()) show_message(this, error);
}

void TextDialog::refreshPreview()
{
    show_picture(m_picSample, QPixmap::fromImage(m_preview), PictureKind::Pixels);
}

// Vertical part first, then horizontal; each limit is tested on the value before the move.
// A limited step up stops at row 0, left at column 0, right at column 78; down never stops.
void TextDialog::nudge(NudgeStep step)
{
    int &x = m_origin.rx();
    int &y = m_origin.ry();
    if (step.dy < 0 && (!step.limitY || y > 0)) --y;
    if (step.dy > 0) ++y;
    if (step.dx < 0 && (!step.limitX || x > 0)) --x;
    if (step.dx > 0 && (!step.limitX || x < kLastNudgeColumn)) ++x;
    redraw();
}

QStringList TextDialog::characterMapPrograms()
{
#ifdef Q_OS_WIN
    return {QStringLiteral("charmap.exe")};
#else
    return {QStringLiteral("gucharmap"), QStringLiteral("kcharselect")};
#endif
}

void TextDialog::startCharacterMap()
{
    const QStringList programs = characterMapPrograms();
    for (const QString &program : programs)
        if (QProcess::startDetached(program, {})) return;
    show_message(this, QStringLiteral("No character map program could be started (tried %1).")
                           .arg(programs.join(QStringLiteral(", "))));
}

void TextDialog::apply()
{
    m_cues.play(Cue::Confirm);
    m_result = m_preview.copy();
    accept();
}

void TextDialog::cancel()
{
    m_result.reset();
    reject();
}

void TextDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    // Activation: the text box takes the focus, the option of the current style is selected
    // and the preview is drawn afresh from the canvas of this moment.
    m_txtMSG->setFocus(Qt::OtherFocusReason);
    m_txtMSG->selectAll();
    const int style = m_textStyle;
    if (QAbstractButton *opt = m_styles->button(style)) {
        opt->setChecked(true);
    } else if (QAbstractButton *checked = m_styles->checkedButton()) {
        m_styles->setExclusive(false);
        checked->setChecked(false);
        m_styles->setExclusive(true);
    }
    draw_styled_text(style);
}

void TextDialog::keyPressEvent(QKeyEvent *event)
{
    // Esc is the Cancel button's key; the window's close command stays apart (it keeps the
    // caller's result).
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        cancel();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TextDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_txtMSG && event->type() == QEvent::FocusIn) m_txtMSG->selectAll();
    return QDialog::eventFilter(watched, event);
}

int TextDialog::fontPosition() const { return m_cboFont->currentIndex(); }

void TextDialog::setFontPosition(int position)
{
    if (position >= 0 && position < m_cboFont->count()) m_cboFont->setCurrentIndex(position);
}

int TextDialog::fontSizePosition() const { return m_cboFontSize->currentIndex(); }

void TextDialog::setFontSizePosition(int position)
{
    if (position >= 0 && position < m_cboFontSize->count()) m_cboFontSize->setCurrentIndex(position);
}

QString TextDialog::text() const { return m_txtMSG->text(); }

void TextDialog::setText(const QString &text) { m_txtMSG->setText(text); }

QRadioButton *TextDialog::styleOption(int index) const
{
    return qobject_cast<QRadioButton *>(m_styles->button(index));
}

} // namespace kpx
