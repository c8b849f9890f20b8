// Help: the help file beside the program, F1 in each window, the Help buttons, and what the
// user sees when the help file is missing or unusable.
#include "ui/common/cues.h"
#include "core/help/helpfile.h"
#include "ui/common/helpwindow.h"
#include "ui/dialogs/preferencesdialog.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QTest>

using namespace kpx;

namespace {

QString shippedHelpFile()
{
    return QString::fromLocal8Bit(qgetenv("KPX_BIN_DIR")) + QStringLiteral("/KPX-32.HLP");
}

// Presses OK on the next message box and hands back its text.
void answerNextMessage(QString *text)
{
    QTimer::singleShot(0, [text] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return answerNextMessage(text);
        *text = box->objectName() + QLatin1Char('|') + box->windowTitle() + QLatin1Char('|') + box->text();
        box->accept();
    });
}

} // namespace

class TestHelp : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        install_help_key();
        set_help_file(shippedHelpFile());
    }

    void cleanup()
    {
        delete current_help_window();
        set_help_file(shippedHelpFile());
    }

    // Every window's topic exists and says something, and every link leads somewhere.
    void shippedFileCoversEveryWindow()
    {
        QString reason;
        const std::optional<HelpFile> file = load_help_file(shippedHelpFile(), &reason);
        QVERIFY2(file, qPrintable(reason));
        for (int context : {0, 1000, 3000, 5000, 6000, 7000, 8000}) {
            const HelpTopic *t = file->topic(context);
            QVERIFY2(t, qPrintable(QString::number(context)));
            QVERIFY(!t->title.isEmpty());
            QVERIFY(t->html.size() > 400);
        }
        static const QRegularExpression link(QStringLiteral("href=\"([^\"]*)\""));
        for (const HelpTopic &t : file->topics()) {
            for (const QRegularExpressionMatch &m : link.globalMatch(t.html)) {
                const std::optional<int> to = help_link_context(m.captured(1));
                QVERIFY2(to && file->topic(*to), qPrintable(m.captured(1)));
            }
        }
    }

    void f1OpensTheActiveWindowsTopic_data()
    {
        QTest::addColumn<QVariant>("property");
        QTest::addColumn<int>("topic");
        QTest::addColumn<bool>("helpKey");
        for (int n : {1000, 3000, 5000, 6000, 7000, 8000}) {
            QTest::addRow("F1 %d", n) << QVariant(n) << n << false;
            QTest::addRow("Help button %d", n) << QVariant(n) << n << true;
        }
        QTest::newRow("no context: contents") << QVariant() << 0 << false;
        QTest::newRow("unknown context: contents") << QVariant(4321) << 0 << false;
    }

    void f1OpensTheActiveWindowsTopic()
    {
        QFETCH(QVariant, property);
        QFETCH(int, topic);
        QFETCH(bool, helpKey);
        QDialog window;
        window.setProperty("helpContextId", property);
        auto *edit = new QLineEdit(&window);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
        if (helpKey)
            send_help_key();
        else
            QTest::keyClick(edit, Qt::Key_F1);
        HelpWindow *help = current_help_window();
        QVERIFY(help);
        QVERIFY(help->isVisible());
        QCOMPARE(help->currentContext(), topic);
        QVERIFY(help->windowTitle().startsWith(QStringLiteral("KPX Help - ")));
        QVERIFY(!help->findChild<QTextBrowser *>(QStringLiteral("helpText"))->toPlainText().isEmpty());
        // The key went to help, not to the focused box.
        QVERIFY(edit->text().isEmpty());
    }

    // The preferences dialog's Help button while it is up, modal: help at 3000, and the help
    // window is usable on top of the modal dialog.
    void preferencesHelpButtonWhileModal()
    {
        Cues cues;
        cues.setAlert([] {});
        PreferencesDialog prefs(cues);
        int shown = -1;
        bool blocked = true;
        QTimer::singleShot(0, &prefs, [&] {
            prefs.findChild<QPushButton *>(QStringLiteral("Command1"))->click();
            if (HelpWindow *help = current_help_window()) {
                shown = help->currentContext();
                // A click through the window system reaches it only if no modal window blocks it.
                QVERIFY(QTest::qWaitForWindowExposed(help));
                auto *contents = help->findChild<QPushButton *>(QStringLiteral("cmdContents"));
                QTest::mouseClick(help->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                                  contents->mapTo(help, contents->rect().center()));
                blocked = help->currentContext() != 0;
                help->close();
            }
            prefs.findChild<QPushButton *>(QStringLiteral("cmdExit"))->click();
        });
        prefs.exec();
        QCOMPARE(shown, 3000);
        QVERIFY(!blocked);
    }

    void linksAndBack()
    {
        QWidget owner;
        HelpWindow *help = show_help(&owner, 0);
        QVERIFY(help);
        auto *text = help->findChild<QTextBrowser *>(QStringLiteral("helpText"));
        emit text->anchorClicked(QUrl(QStringLiteral("#8000")));
        QCOMPARE(help->currentContext(), 8000);
        QCOMPARE(help->currentTitle(), QStringLiteral("Text Tool"));
        help->findChild<QPushButton *>(QStringLiteral("cmdBack"))->click();
        QCOMPARE(help->currentContext(), 0);
        emit text->anchorClicked(QUrl(QStringLiteral("https://example.org/")));
        QCOMPARE(help->currentContext(), 0);
    }

    // Esc closes the help window wherever its focus is, and only the help window: the dialog
    // that asked for help stays up.
    void escapeClosesHelp_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::newRow("text") << "helpText";
        QTest::newRow("Contents button") << "cmdContents";
        QTest::newRow("Close button") << "cmdClose";
    }

    void escapeClosesHelp()
    {
        QFETCH(QString, focus);
        QDialog owner;
        owner.setProperty("helpContextId", 8000);
        owner.show();
        QVERIFY(QTest::qWaitForWindowActive(&owner));
        QPointer<HelpWindow> help = show_help(&owner, 8000);
        QVERIFY(help);
        QVERIFY(QTest::qWaitForWindowActive(help));
        auto *target = help->findChild<QWidget *>(focus);
        QVERIFY(target);
        target->setFocus();
        QTest::keyClick(help->windowHandle(), Qt::Key_Escape);
        QTRY_VERIFY(!help);
        QVERIFY(owner.isVisible());
    }

    void unusableHelpFileIsReported_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << QByteArray() << "No such file or directory";
        QTest::newRow("no topics") << QByteArray("just some text\n") << "the file holds no help topics";
    }

    void unusableHelpFileIsReported()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("KPX-32.HLP"));
        if (!content.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        set_help_file(path);
        QDialog window;
        window.setProperty("helpContextId", 3000);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QString message;
        answerNextMessage(&message);
        QTest::keyClick(&window, Qt::Key_F1);
        QCOMPARE(message, QStringLiteral("kpxMessage|KPX|Help is not available: the help file \"%1\" could not be read (%2).")
                              .arg(path, reason));
        QVERIFY(!current_help_window());
    }

};

QTEST_MAIN(TestHelp)
#include "tst_help.moc"
