// SPDX-License-Identifier: MIT
// Help: the help file beside the program, F1 in each window, the Help buttons, and what the
// user sees when the help file is missing or unusable.
#include "ui/common/cues.h"
#include "core/help/helpfile.h"
#include "ui/common/helpwindow.h"
#include "ui/dialogs/preferencesdialog.h"
#include "ui/app/menutable.h"
#include "ui/editor/tools.h"
#include "core/export/writers.h"
#include "core/imaging/dither.h"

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
#include <QTextDocument>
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

// The text of a topic as the reader sees it: no tags, entities decoded, blanks collapsed.
QString topicText(const HelpFile &help, int context)
{
    const HelpTopic *topic = help.topic(context);
    if (!topic) return {};
    QTextDocument document;
    document.setHtml(topic->html);
    return document.toPlainText().simplified();
}

// A menu caption as the help names it: without its access key marks and trailing dots.
QString plainCaption(const char *caption)
{
    QString text = QString::fromUtf8(caption);
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&')).replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

HelpFile shippedHelp()
{
    QFile file(shippedHelpFile());
    if (!file.open(QIODevice::ReadOnly)) return {};
    return HelpFile::parse(file.readAll());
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

    // What the help says matches the program: statements known to be false are not in any
    // topic, and each topic tells what the program does there.
    void topicsTellTheTruth_data()
    {
        QTest::addColumn<int>("context");     // -1: every topic
        QTest::addColumn<QString>("phrase");  // a regular expression, matched without regard to case
        QTest::addColumn<bool>("present");
        // Undo and redo: a history, not one snapshot.
        QTest::newRow("no single snapshot") << -1 << "one undo snapshot|the one undo snapshot|keeps one undo" << false;
        QTest::newRow("redo exists") << -1 << "there is no redo|no redo" << false;
        QTest::newRow("tools take no snapshot") << -1 << "selecting a tool also takes" << false;
        QTest::newRow("history of 100 steps") << 1200 << "100 steps" << true;
        QTest::newRow("redo keys") << 1200 << "Ctrl\\+Y.*Ctrl\\+Shift\\+Z" << true;
        // The unsaved-changes question.
        QTest::newRow("New asks") << -1 << "not saved first|picture is not saved; save or export" << false;
        QTest::newRow("the question's answers") << 1200 << "Save As\\.\\.\\..*Discard.*Cancel" << true;
        QTest::newRow("an export is no save") << 1200 << "an export does not" << true;
        // Opening: every picture format, Fit to canvas, console screens, the path box.
        QTest::newRow("not only three formats") << 6000 << "BMP - Windows BitMap</b>,\\s*<b>ICO" << false;
        QTest::newRow("all pictures") << 6000 << "All pictures.*PNG, JPEG, GIF, WebP, TIFF and SVG" << true;
        QTest::newRow("fit to canvas") << 6000 << "Fit to canvas.*shrunk" << true;
        QTest::newRow("console screens open") << 6000 << "\\.ANS, \\.PCB and \\.BAS" << true;
        QTest::newRow("enter in the path box") << 6000 << "path box.*Enter.*a file is opened" << true;
        QTest::newRow("unreadable preview") << 6000 << "cannot be read the pane is empty and says why" << true;
        // Resample: Best and Paired cells.
        QTest::newRow("best") << 5000 << "Best \\(slow\\)" << true;
        QTest::newRow("paired cells") << 5000 << "Paired cells" << true;
        // Exports: six of them, the question first, nothing half written, the way back.
        QTest::newRow("the export question") << 1300 << "Resample\\.\\.\\..*Export as is.*Cancel" << true;
        QTest::newRow("no partial file") << 1300 << "Invalid Color\\..*write no file at all" << true;
        QTest::newRow("avoid downgrades") << 1300 << "avoid that, resample with Paired cells" << true;
        QTest::newRow("show downgraded cells") << 1300 << "View > Show Downgraded Cells" << true;
        QTest::newRow("reopening exports") << 1300 << "Open/Import\\.\\.\\. reads \\.ANS, \\.PCB and \\.BAS" << true;
        QTest::newRow("export folder") << 1300 << "cannot be written.*last exported to, else your home folder" << true;
        QTest::newRow("preview export") << 4000 << "Preview Export\\.\\.\\." << true;
        // Recent files, drag and drop, where the settings live.
        QTest::newRow("recent files") << 1000 << "pictures opened last" << true;
        QTest::newRow("drag and drop") << 1000 << "dropped on the window" << true;
        QTest::newRow("settings not only beside the program") << 9000 << "in the folder of the program\\." << false;
        QTest::newRow("settings in the config folder") << 9000 << "~/\\.config/kpx/KPX\\.INI.*XDG_CONFIG_HOME" << true;
    }

    void topicsTellTheTruth()
    {
        QFETCH(int, context);
        QFETCH(QString, phrase);
        QFETCH(bool, present);
        const HelpFile help = shippedHelp();
        QVERIFY(help.contents());
        const QRegularExpression pattern(phrase, QRegularExpression::CaseInsensitiveOption);
        QVERIFY(pattern.isValid());
        for (const HelpTopic &topic : help.topics()) {
            if (context >= 0 && topic.context != context) continue;
            // Forbidden phrases are looked for in the text and in the HTML (lists of formats).
            const QString text = topicText(help, topic.context);
            const bool found = pattern.match(text).hasMatch() || (!present && pattern.match(topic.html).hasMatch());
            if (context >= 0 || !present)
                QVERIFY2(found == present, qPrintable(QStringLiteral("topic %1 %2 \"%3\"")
                                                          .arg(topic.context).arg(present ? "lacks" : "says", phrase)));
        }
        if (context >= 0) QVERIFY(help.topic(context));
    }

    // Every command of the menus, every export and every dither method is named in the help
    // as the program names it.
    void everyEntryIsExplained()
    {
        const HelpFile help = shippedHelp();
        QString all;
        for (const HelpTopic &topic : help.topics()) all += topicText(help, topic.context) + QLatin1Char('\n');
        QStringList missing;
        for (const MenuEntry &entry : kMenu)
            if (entry.command != Command::None && entry.visible && !all.contains(plainCaption(entry.caption)))
                missing << plainCaption(entry.caption);
        for (const ExportFormatInfo &info : export_formats())
            if (!all.contains(plainCaption(info.menuCaption))) missing << plainCaption(info.menuCaption);
        for (const DitherMethodInfo &method : kDitherMethods)
            if (!topicText(help, 5000).contains(QString::fromLatin1(method.caption))) missing << QString::fromLatin1(method.caption);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(" | "))));
    }

    // Every drawing tool is described with the key that selects it, and so are the keys and
    // mouse moves that come with the tools.
    void everyToolIsExplained()
    {
        const HelpFile help = shippedHelp();
        const QString tools = topicText(help, 1100);
        QStringList missing;
        for (const ToolSpec &tool : tool_table()) {
            const QString named = QStringLiteral("%1 (%2)").arg(QString::fromLatin1(tool.word), QChar::fromLatin1(tool.key));
            if (!tools.contains(named)) missing << named;
        }
        for (const char *phrase : {"Shift", "Alt", "Enter", "Escape", "Swap Colors"})
            if (!tools.contains(QString::fromLatin1(phrase))) missing << QString::fromLatin1(phrase);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(" | "))));
    }

    // Every window's topic exists and says something, and every link leads somewhere.
    void shippedFileCoversEveryWindow()
    {
        const Result<HelpFile> file = load_help_file(shippedHelpFile());
        QVERIFY2(file.ok(), qPrintable(file.reason()));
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
