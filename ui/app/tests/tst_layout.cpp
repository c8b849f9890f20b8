// SPDX-License-Identifier: MIT
// Every caption fits its box: each label, check box, option button and push button of every
// window, measured in each face the program may draw its classic fonts with (the faces the
// font substitution falls back to, where this machine has them). Run at 100 % and at 200 %.
#include "ui/app/application.h"
#include "ui/app/mainwindow.h"
#include "ui/app/splash.h"
#include "ui/common/helpwindow.h"
#include "ui/dialogs/backgrounddialog.h"
#include "ui/dialogs/opendialog.h"
#include "ui/dialogs/savedialog.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTextLayout>
#include <QtTest>

using namespace kpx;

namespace {

// Check boxes that sit over a switch picture as its bare tick box; the label below the
// picture names the switch.
const QStringList kBareTickBoxes = {QStringLiteral("chkSound"), QStringLiteral("chkVoice")};

// A caption as it is drawn: "&&" shows one ampersand, a single one marks the access key.
QString shown_text(const QString &caption)
{
    QString out;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == QLatin1Char('&') && i + 1 < caption.size()) ++i;
        out += caption.at(i);
    }
    return out;
}

// The faces a font may come out in: for the classic families, every installed face the
// substitution falls back to; for any other, the face it resolves to.
QList<QFont> faces_of(const QFont &font)
{
    const QString family = font.family();
    const QStringList installed = QFontDatabase::families();
    QList<QFont> faces;
    if (!installed.contains(family)) {
        for (const QString &face : QFont::substitutes(family)) {
            if (!installed.contains(face)) continue;
            QFont f = font;
            f.setFamilies({face});
            faces << f;
        }
    }
    if (faces.isEmpty()) faces << font;
    return faces;
}

QString describe(const QWidget *w, const QFont &f)
{
    return QStringLiteral("%1 \"%2\" in %3 %4pt")
        .arg(w->objectName(), w->property("text").toString(), QFontInfo(f).family())
        .arg(f.pointSizeF());
}

// What does not fit, for one control in one face; empty when it fits.
QString misfit(QWidget *w, const QFont &f)
{
    const QFontMetricsF fm(f);
    if (auto *label = qobject_cast<QLabel *>(w)) {
        const QString text = label->text();
        if (text.isEmpty() || label->textFormat() == Qt::RichText) return {};
        const int m = label->margin();
        const QRect box = label->contentsRect().adjusted(m, m, -m, -m);
        if (!label->wordWrap()) {
            qreal need = 0;
            for (const QString &line : text.split(QLatin1Char('\n'))) need = std::max(need, fm.horizontalAdvance(line));
            if (need > box.width())
                return QStringLiteral("needs %1 px, has %2").arg(std::ceil(need)).arg(box.width());
            return {};
        }
        // Wrapped: lines break only between words, each line fits, and all lines fit the height.
        QTextLayout layout(text, f);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        int lines = 0;
        QString problem;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(box.width());
            ++lines;
            const int start = line.textStart();
            if (start > 0 && !text.at(start - 1).isSpace() && text.at(start - 1) != QLatin1Char('\n'))
                problem = QStringLiteral("breaks inside a word before \"%1\"").arg(text.mid(start));
            if (line.naturalTextWidth() > box.width())
                problem = QStringLiteral("a line needs %1 px, has %2").arg(std::ceil(line.naturalTextWidth())).arg(box.width());
        }
        layout.endLayout();
        if (problem.isEmpty() && lines * fm.lineSpacing() > box.height() + 1)
            problem = QStringLiteral("%1 lines need %2 px of height, has %3").arg(lines).arg(std::ceil(lines * fm.lineSpacing())).arg(box.height());
        return problem;
    }
    auto *button = qobject_cast<QAbstractButton *>(w);
    if (!button || button->text().isEmpty()) return {};
    if (kBareTickBoxes.contains(w->objectName())) return {};
    QStyleOptionButton opt;
    opt.initFrom(button);
    opt.rect = button->rect();
    opt.text = button->text();
    opt.fontMetrics = QFontMetrics(f);
    opt.icon = button->icon();
    opt.iconSize = button->iconSize();
    const QStyle::SubElement element = qobject_cast<QCheckBox *>(w)      ? QStyle::SE_CheckBoxContents
                                       : qobject_cast<QRadioButton *>(w) ? QStyle::SE_RadioButtonContents
                                                                         : QStyle::SE_PushButtonContents;
    const QRect box = button->style()->subElementRect(element, &opt, button);
    const qreal need = fm.horizontalAdvance(shown_text(button->text()));
    if (need > box.width()) return QStringLiteral("needs %1 px, has %2").arg(std::ceil(need)).arg(box.width());
    return {};
}

} // namespace

class TstLayout : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void captionsFit_data();
    void captionsFit();
    void noticeIconClearOfTexts();

private:
    std::unique_ptr<Application> m_app;
    QList<QPointer<QWidget>> m_windows;
    std::unique_ptr<Splash> m_splash;
};

void TstLayout::initTestCase()
{
    install_font_substitutions();
    m_app = std::make_unique<Application>();
    m_app->start();
    MainWindow &main = m_app->mainWindow();
    main.setNoticeVisible(true);
    if (auto *open = main.findChild<OpenDialog *>()) open->setPreviewTag(QStringLiteral("1"));
    m_windows << &main;
    // The dialogs the main window owns (its menus and list pop-ups hold no captions of their own).
    for (QWidget *w : main.findChildren<QWidget *>())
        if (w->isWindow() && !qobject_cast<QMenu *>(w) && !w->objectName().isEmpty()) m_windows << w;
    m_windows << new SaveDialog(m_app->cues(), &main) << new BackgroundDialog(m_app->cues(), m_app->document(), &main);
    m_splash = std::make_unique<Splash>(0);
    m_windows << m_splash.get();
    set_help_file(qEnvironmentVariable("KPX_BIN_DIR") + QStringLiteral("/KPX-32.HLP"));
    if (HelpWindow *help = show_help(&main, 0)) m_windows << help;
}

void TstLayout::cleanupTestCase()
{
    m_splash.reset();
    m_app.reset();
}

void TstLayout::captionsFit_data()
{
    QTest::addColumn<QWidget *>("window");
    for (const QPointer<QWidget> &w : std::as_const(m_windows))
        QTest::newRow(qPrintable(w->objectName())) << w.data();
}

void TstLayout::captionsFit()
{
    QFETCH(QWidget *, window);
    QVERIFY(window);
    QStringList misfits;
    int checked = 0;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (w->window() != window || !w->isVisibleTo(window)) continue;
        if (!qobject_cast<QLabel *>(w) && !qobject_cast<QAbstractButton *>(w)) continue;
        for (const QFont &face : faces_of(w->font())) {
            ++checked;
            const QString problem = misfit(w, face);
            if (!problem.isEmpty()) misfits << describe(w, face) + QStringLiteral(": ") + problem;
        }
    }
    QVERIFY(checked > 0);
    QVERIFY2(misfits.isEmpty(), qPrintable(QLatin1Char('\n') + misfits.join(QLatin1Char('\n'))));
}

// The notice's icon and its two texts do not cover each other, in any face.
void TstLayout::noticeIconClearOfTexts()
{
    QWidget *panel = m_app->mainWindow().findChild<QWidget *>(QStringLiteral("imgDitherNeeded"));
    QVERIFY(panel);
    auto *icon = panel->findChild<QLabel *>(QStringLiteral("imgNoticeIcon"));
    QVERIFY(icon);
    const QImage picture = icon->pixmap().toImage();
    const qreal r = picture.devicePixelRatio();   // above 100 % the picture is in device pixels
    QRect drawn;   // the icon's opaque pixels, in the panel
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(picture.pixel(x, y)) > 0) drawn |= QRect(int(x / r), int(y / r), 1, 1);
    QVERIFY(!drawn.isEmpty());
    drawn.translate(icon->geometry().topLeft());
    for (const char *name : {"lblDitherNeeded", "lblClickHere"}) {
        auto *label = panel->findChild<QLabel *>(QString::fromLatin1(name));
        QVERIFY(label);
        for (const QFont &face : faces_of(label->font())) {
            const QRect text = QFontMetrics(face)
                                   .boundingRect(label->contentsRect(), int(label->alignment()), label->text())
                                   .translated(label->geometry().topLeft());
            QVERIFY2(!text.intersects(drawn), qPrintable(describe(label, face) + QStringLiteral(": text at %1,%2 %3x%4, icon at %5,%6 %7x%8")
                                                             .arg(text.x()).arg(text.y()).arg(text.width()).arg(text.height())
                                                             .arg(drawn.x()).arg(drawn.y()).arg(drawn.width()).arg(drawn.height())));
        }
    }
}

QTEST_MAIN(TstLayout)
#include "tst_layout.moc"
