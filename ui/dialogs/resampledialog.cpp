// SPDX-License-Identifier: MIT
#include "ui/dialogs/resampledialog.h"

#include "ui/common/settings.h"
#include "ui/common/cues.h"
#include "ui/common/helpwindow.h"
#include "ui/common/form.h"
#include "ui/common/look.h"
#include "core/canvas/canvas.h"
#include "ui/common/shownpalette.h"
#include "core/imaging/dither.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

namespace kpx {

// A picture over a black background at the largest whole number of screen pixels per pixel
// that fits, centred: crisp at every size and scale factor.
class PreviewSurface : public QWidget {
public:
    using QWidget::QWidget;
    void setPicture(const QImage &picture)
    {
        m_picture = picture;
        update();
    }
    // Screen (device) pixels per picture pixel at the present size.
    int scale() const
    {
        const QSize size = m_picture.isNull() ? QSize(Canvas::Width, Canvas::Height) : m_picture.size();
        const qreal r = devicePixelRatioF();
        return std::max(1, std::min(int(width() * r + 1e-6) / size.width(), int(height() * r + 1e-6) / size.height()));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const qreal r = devicePixelRatioF();
        QImage out(QSize(int(width() * r + 1e-6), int(height() * r + 1e-6)), QImage::Format_RGB32);
        out.fill(Qt::black);
        if (!m_picture.isNull()) {
            const int k = scale();
            const QSize size = m_picture.size() * k;
            QPainter(&out).drawImage(QPoint((out.width() - size.width()) / 2, (out.height() - size.height()) / 2),
                                     shown(m_picture).scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        }
        out.setDevicePixelRatio(r);
        QPainter(this).drawImage(QPointF(0, 0), out);
    }

private:
    QImage m_picture;
};

namespace {

// A vertical scroll bar with its maximum at the top. Qt's scroll bar names its arrows and track
// halves by the end they point to on screen ("sub" is the top) and steps towards its minimum
// there, which with the maximum at the top would move the thumb away from the arrow or the
// click. Every action named by a screen end is mirrored, so the top arrow, a click in the
// track above the thumb and "Scroll up" raise the value; the wheel raises it when rolled up.
class TopMaximumScrollBar : public QScrollBar {
public:
    explicit TopMaximumScrollBar(QWidget *parent) : QScrollBar(Qt::Vertical, parent)
    {
        setRange(-1000, 1000);   // +1000 at the top
        setSingleStep(10);
        setPageStep(100);
        setValue(0);
        setTracking(false);       // a drag counts when the thumb is let go
        setInvertedAppearance(true);
        setInvertedControls(false);
        connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) {
            // Called before the new position becomes the value: value() is where the step began.
            const int from = value();
            switch (action) {
            case SliderSingleStepAdd: setSliderPosition(from - singleStep()); break;
            case SliderSingleStepSub: setSliderPosition(from + singleStep()); break;
            case SliderPageStepAdd: setSliderPosition(from - pageStep()); break;
            case SliderPageStepSub: setSliderPosition(from + pageStep()); break;
            case SliderToMinimum: setSliderPosition(maximum()); break;
            case SliderToMaximum: setSliderPosition(minimum()); break;
            default: break;
            }
        });
    }
};

constexpr int kHelpContext = 5000;

// How a control follows the dialog when it is enlarged: the share (in halves) of the extra
// width and height it moves by and grows by. The two previews share the extra height.
struct Follow {
    const char *name;
    int moveX, moveY, growX, growY;
};
constexpr Follow kFollow[] = {
    {"Line1", 0, 0, 0, 2},
    {"picBefore", 0, 0, 2, 1},
    {"Label1", 0, 1, 0, 0},
    {"picAfter", 0, 1, 2, 1},
    {"chkPaired", 0, 2, 0, 0},
    {"cmdHelp", 2, 0, 0, 0},
    {"cmdDefaults", 2, 0, 0, 0},
    {"cmdOK", 2, 2, 0, 0},
    {"cmdExit", 2, 2, 0, 0},
};

// A scroll bar value as its label shows it once it has changed: "+ 250", "+ 0", "-40".
QString value_label_text(int value)
{
    const QString text = number_text(value);
    return text.startsWith(QLatin1Char('-')) ? text : QLatin1Char('+') + text;
}

} // namespace

ResampleDialog::ResampleDialog(Cues &cues, QWidget *parent)
    : QDialog(parent), m_cues(cues)
{
    setObjectName(QStringLiteral("frmDither"));
    setWindowTitle(QStringLiteral("Dither to ANSI compatible 16-color palette"));
    setProperty("helpContextId", kHelpContext);
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Client area 7410 x 3315 twips, 1095 twips from the left and 2130 from the top of the
    // screen; it may be enlarged, and the previews grow with it.
    setGeometry(twips(1095, 2130, 7410, 3315));
    setMinimumSize(twips(0, 0, 7410, 3315).size());

    constexpr Qt::Alignment left = Qt::AlignLeft | Qt::AlignTop, right = Qt::AlignRight | Qt::AlignTop;
    Form form(this);
    form.add({
        {Control::Label, "Label2", "Brightness:", {11, 40, 65, 12}, Face::Inherit, 0, right},
        {Control::Label, "lblBright", "0", {27, 72, 50, 17}, Face::Inherit, 0, right},
    });
    m_scrBright = form.place(new TopMaximumScrollBar(this), {Control::Made, "scrBright", "", {84, 40, 10, 77}});
    form.add({
        {Control::Label, "Label3", "Contrast:", {11, 128, 65, 12}, Face::Inherit, 0, right},
        {Control::Label, "lblContrast", "0", {27, 156, 50, 17}, Face::Inherit, 0, right},
    });
    m_scrContrast = form.place(new TopMaximumScrollBar(this), {Control::Made, "scrContrast", "", {84, 124, 10, 77}});
    form.add({Control::Label, "Label6", "Dither Type:", {111, 20, 79, 13}, Face::Inherit, 0, left});
    m_methods = new QButtonGroup(this);
    for (int i = 0; i < kDitherMethodCount; ++i) {
        const QByteArray name = "optDitherType_" + QByteArray::number(i);
        auto *opt = static_cast<QRadioButton *>(
            form.add({Control::Option, name.constData(), kDitherMethods[i].caption, {123, 44 + 20 * i, 120, 15}}));
        m_methods->addButton(opt, i);
    }
    m_methods->button(0)->setChecked(true);
    form.add({
        {Control::VLine, "Line1", "", {260, 20, 2, 180}, Face::Inherit, Sunken},
        {Control::Label, "Label4", "Before:", {285, 24, 73, 12}, Face::Inherit, 0, left},
    });
    m_picBefore = form.place(new PreviewSurface(this), {Control::Made, "picBefore", "", {297, 48, 80, 48}});
    form.add({
        {Control::Check, "chkPaired", "Paired cells", {285, 186, 110, 15}, Face::Inherit, 0, {}, [](QWidget *w) {
             w->setToolTip(QStringLiteral("Reduce for the 23-line exports: no cell gets two different bright colours"));
         }},
        {Control::Label, "Label1", "After:", {285, 112, 73, 12}, Face::Inherit, 0, left},
    });
    m_picAfter = form.place(new PreviewSurface(this), {Control::Made, "picAfter", "", {297, 132, 80, 48}});
    form.add({
        {Control::Button, "cmdHelp", "&Help", {405, 4, 82, 30}},
        {Control::Button, "cmdDefaults", "&Reset Defaults", {405, 36, 82, 30}},
        {Control::Button, "cmdOK", "&OK", {405, 152, 82, 30}, Face::Inherit, DefaultButton},
        {Control::Button, "cmdExit", "&Cancel", {405, 184, 82, 30}},
    });
    m_lblBright = form.get<QLabel>("lblBright");
    m_lblContrast = form.get<QLabel>("lblContrast");
    m_chkPaired = form.get<QCheckBox>("chkPaired");
    auto *help = form.get<QPushButton>("cmdHelp");
    auto *defaults = form.get<QPushButton>("cmdDefaults");
    auto *okButton = form.get<QPushButton>("cmdOK");
    auto *cancelButton = form.get<QPushButton>("cmdExit");

    for (size_t i = 0; i < std::size(kFollow); ++i)
        if (QWidget *w = findChild<QWidget *>(QLatin1String(kFollow[i].name))) m_followers.push_back({i, w, w->geometry()});

    connect(m_scrBright, &QScrollBar::valueChanged, this, [this] { scrollChanged(m_scrBright, m_lblBright); });
    connect(m_scrContrast, &QScrollBar::valueChanged, this, [this] { scrollChanged(m_scrContrast, m_lblContrast); });
    connect(m_methods, &QButtonGroup::idClicked, this, &ResampleDialog::methodClicked);
    connect(m_chkPaired, &QCheckBox::toggled, this, &ResampleDialog::ditherit);
    connect(help, &QPushButton::clicked, this, &ResampleDialog::help);
    connect(defaults, &QPushButton::clicked, this, &ResampleDialog::resetDefaults);
    connect(okButton, &QPushButton::clicked, this, &ResampleDialog::ok);
    connect(cancelButton, &QPushButton::clicked, this, &ResampleDialog::cancel);
}

int ResampleDialog::brightness() const { return m_scrBright->value(); }
int ResampleDialog::contrast() const { return m_scrContrast->value(); }
bool ResampleDialog::pairedCells() const { return m_chkPaired->isChecked(); }

void ResampleDialog::bindSettings(SettingsBinding &binding)
{
    // The method, brightness and contrast of the last run; what the dialog does not offer is
    // refused and the default kept.
    binding.resampleMethod = {[this] { return m_ditherType; }, [this](int v) {
                                  if (v < 0 || v >= kDitherMethodCount) return false;
                                  m_ditherType = v;
                                  m_methods->button(v)->setChecked(true);
                                  return true;
                              }};
    const auto slider = [](QScrollBar *bar) {
        return NumberSetting{[bar] { return bar->value(); }, [bar](int v) {
                                 if (v < bar->minimum() || v > bar->maximum()) return false;
                                 bar->setValue(v);
                                 return true;
                             }};
    };
    binding.brightness = slider(m_scrBright);
    binding.contrast = slider(m_scrContrast);
    binding.pairedCells.get = [this] { return pairedCells() ? 1 : 0; };
    binding.pairedCells.set = [this](int v) {
        if (v != 0 && v != 1) return false;
        const QSignalBlocker quiet(m_chkPaired);
        m_chkPaired->setChecked(v == 1);
        return true;
    };
}

void ResampleDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    const QSize extra = (event->size() - minimumSize()).expandedTo({0, 0});
    for (const auto &[index, w, at] : m_followers) {
        const Follow &f = kFollow[index];
        const auto part = [](int amount, int halves) { return amount * halves / 2; };
        w->setGeometry(at.translated(part(extra.width(), f.moveX), part(extra.height(), f.moveY))
                           .adjusted(0, 0, part(extra.width(), f.growX), part(extra.height(), f.growY)));
    }
}

int ResampleDialog::previewScale() const
{
    return m_picAfter->scale();
}

void ResampleDialog::setBeforePicture(const QImage &picture)
{
    m_before = picture;
    m_picBefore->setPicture(m_before);
    m_after = QImage();
    m_picAfter->setPicture(m_after);
}

std::optional<QImage> ResampleDialog::run(const QImage &picture)
{
    setBeforePicture(picture);
    m_accepted = false;
    exec();
    if (!m_accepted) return std::nullopt;
    return m_after;
}

void ResampleDialog::ditherit()
{
    QApplication::setOverrideCursor(Qt::BusyCursor);
    DitherTuning aim;   // the colours the screen is shown in
    aim.palette = shown_palette();
    m_after = m_before.isNull()
                  ? QImage()
                  : reduce_to_console(m_before, dither_method_of(m_ditherType), brightness(), contrast(),
                                      pairedCells() ? CellPairing::Paired : CellPairing::Free, aim);
    m_picAfter->setPicture(m_after);
    QApplication::restoreOverrideCursor();
}

void ResampleDialog::showEvent(QShowEvent *event)
{
    // The method chosen last time stays selected.
    m_methods->button(int(dither_method_of(m_ditherType)))->setChecked(true);
    QDialog::showEvent(event);
    ditherit();
}

void ResampleDialog::scrollChanged(QScrollBar *bar, QLabel *label)
{
    label->setText(value_label_text(bar->value()));
    ditherit();
}

void ResampleDialog::methodClicked(int index)
{
    m_ditherType = index;
    ditherit();
}

void ResampleDialog::resetDefaults()
{
    m_scrBright->setValue(0);     // each reacts only when its value actually changes
    m_scrContrast->setValue(0);
    m_methods->button(0)->setChecked(true);
    methodClicked(0);
}

void ResampleDialog::ok()
{
    m_cues.play(Cue::Confirm);
    m_accepted = true;
    done(QDialog::Accepted);
}

void ResampleDialog::cancel()
{
    m_accepted = false;
    done(QDialog::Rejected);
}

void ResampleDialog::reject()
{
    cancel();
}

void ResampleDialog::closeEvent(QCloseEvent *event)
{
    // Closing the window only hides it, as Cancel.
    event->ignore();
    cancel();
}

void ResampleDialog::help()
{
    press_help_key(this);
}

} // namespace kpx
