// SPDX-License-Identifier: MIT
// The windows as built: every control's class, name, place, font and caption and the focus
// chain, compared with the stored text of each window (ui/app/tests/windows/<name>.txt).
// With KPX_DUMP_DIR set, every window's text and picture are also written there, so two
// builds can be compared window by window and pixel by pixel.
#include "core/help/version.h"
#include "tests/fixtures/windowdump.h"
#include "ui/app/application.h"
#include "ui/app/mainwindow.h"
#include "ui/app/splash.h"
#include "ui/common/helpwindow.h"
#include "ui/dialogs/aboutdialog.h"
#include "ui/dialogs/backgrounddialog.h"
#include "ui/dialogs/opendialog.h"
#include "ui/dialogs/savedialog.h"
#include "ui/dialogs/textdialog.h"
#include "ui/export/previewwindow.h"

#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QtTest>

using namespace kpx;

namespace {

// The windows whose stored text is checked.
const QStringList kChecked = {QStringLiteral("frmMain"),  QStringLiteral("frmAbout"),  QStringLiteral("frmFCSelect"),
                              QStringLiteral("frmStart"), QStringLiteral("frmDither"), QStringLiteral("frmLoadBMP")};

// Returns a message instead of the text when the file cannot be opened, so the comparison in
// asStored fails and shows the path tried.
QString stored_text(const QString &name)
{
    QFile f(qEnvironmentVariable("KPX_SOURCE_DIR") + QStringLiteral("/ui/app/tests/windows/") + name + QStringLiteral(".txt"));
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("(no stored text: %1)").arg(f.fileName());
    return QString::fromUtf8(f.readAll());
}

} // namespace

// The windows are built once, in initTestCase, and shared by all rows and tests, so a test that
// changes or closes one alters what the later ones see.
class TstWindows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void asStored_data();
    void asStored();
    void dumpAll();

private:
    QString dump(QWidget *window, bool withPlace = false) const;

    std::unique_ptr<Application> m_app;
    // These pointers own nothing and turn null when their window is deleted. asStored passes over
    // a null entry; dumpAll fails on it.
    QList<QPointer<QWidget>> m_windows;
    std::unique_ptr<Splash> m_splash;
};

void TstWindows::initTestCase()
{
    install_font_substitutions();
    m_app = std::make_unique<Application>();
    m_app->start();
    MainWindow &main = m_app->mainWindow();
    m_app->textDialog();
    m_app->openDialog();
    m_app->aboutDialog();
    m_windows << &main;
    // findChildren searches the whole tree, so isWindow() drops the ordinary controls. A QMenu is
    // a window too and needs its own test. Nameless windows are left out because the name is both
    // asStored's search key and dumpAll's file name.
    for (QWidget *w : main.findChildren<QWidget *>())
        if (w->isWindow() && !qobject_cast<QMenu *>(w) && !w->objectName().isEmpty()) m_windows << w;
    // Made after the search above, so these cannot be listed twice.
    m_windows << new SaveDialog(m_app->cues(), &main) << new BackgroundDialog(m_app->cues(), m_app->document(), &main)
              << new PreviewWindow(&main);
    m_splash = std::make_unique<Splash>(0);
    m_windows << m_splash.get();
    set_help_file(qEnvironmentVariable("KPX_BIN_DIR") + QStringLiteral("/KPX-32.HLP"));
    // A help file that cannot be read gives null, and the list then goes without a help window.
    if (HelpWindow *help = show_help(&main, 0)) m_windows << help;
}

void TstWindows::cleanupTestCase()
{
    m_splash.reset();
    m_app.reset();
}

// Puts fixed words in place of what differs between builds and machines. The quotes are part of
// the home folder's pattern, so only a text that is exactly that folder is replaced, not a longer
// path below it.
QString TstWindows::dump(QWidget *window, bool withPlace) const
{
    // The open dialog's path box starts in the user's home folder.
    return testing::dump_window(window, withPlace)
        .replace(version_text(), QStringLiteral("(version)"))
        .replace(QStringLiteral("text \"%1\"").arg(QDir::toNativeSeparators(QDir::homePath())), QStringLiteral("text \"(home)\""));
}

void TstWindows::asStored_data()
{
    QTest::addColumn<QString>("name");
    for (const QString &name : kChecked) QTest::newRow(qPrintable(name)) << name;
}

void TstWindows::asStored()
{
    QFETCH(QString, name);
    QWidget *window = nullptr;
    for (const QPointer<QWidget> &w : std::as_const(m_windows))
        if (w && w->objectName() == name) window = w;
    QVERIFY2(window, qPrintable(name));
    const QStringList built = dump(window).split(QLatin1Char('\n'));
    const QStringList stored = stored_text(name).split(QLatin1Char('\n'));
    // Runs to the end of the longer list; value() gives an empty string past the end of the
    // shorter. With 40 built and 38 stored lines, indexes 38 and 39 are compared with empty text,
    // so extra lines fail unless blank. QCOMPARE leaves at the first difference.
    for (qsizetype i = 0; i < std::max(built.size(), stored.size()); ++i)
        QCOMPARE(built.value(i), stored.value(i));
}

void TstWindows::dumpAll()
{
    const QString dir = qEnvironmentVariable("KPX_DUMP_DIR");
    if (dir.isEmpty()) QSKIP("KPX_DUMP_DIR is not set");
    QDir().mkpath(dir);
    for (const QPointer<QWidget> &w : std::as_const(m_windows)) {
        QVERIFY(w);
        QFile text(dir + QLatin1Char('/') + w->objectName() + QStringLiteral(".txt"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write(dump(w, true).toUtf8());
        QVERIFY(testing::window_picture(w).save(dir + QLatin1Char('/') + w->objectName() + QStringLiteral(".png")));
    }
}

QTEST_MAIN(TstWindows)
#include "tst_windows.moc"
