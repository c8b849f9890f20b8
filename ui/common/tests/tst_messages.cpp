// SPDX-License-Identifier: MIT
// The program's message box: long file names wrap inside the screen instead of pushing the
// box past its edge; ordinary texts are shown exactly as given.
#include "ui/common/messages.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QtTest>

using namespace kpx;

namespace {

// Feeds long, wide and markup-bearing texts to the message helpers and compares what is shown with
// what was passed in. One test checks the string function alone; the other two open real modal
// boxes. Those calls block, so each test first queues a zero-delay timer that reads the box from
// inside its event loop, stores the findings in captured locals and closes it. The checks run once
// the call returns. Zero-width spaces are stripped before comparing, because added break points
// are allowed but altered text is not.
const QChar kBreak(0x200B);

// The longest stretch of `text` that offers no chance to break the line.
int longest_unbreakable(const QString &text)
{
    // A stretch includes the space or break character that ends it: "abc de" has boundaries at 4
    // and 6, so the result is 4. The end of the text is a boundary too, so the last stretch is
    // measured. Empty text gives 0.
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    int longest = 0;
    qsizetype last = 0;
    for (qsizetype at = lines.toNextBoundary(); at != -1; at = lines.toNextBoundary()) {
        longest = std::max(longest, int(at - last));
        last = at;
    }
    return longest;
}

QString long_name() { return QStringLiteral("/tmp/") + QString(300, QLatin1Char('n')) + QStringLiteral(".bmp"); }

} // namespace

class TstMessages : public QObject {
    Q_OBJECT
private slots:
    void breakableText_data();
    void breakableText();
    void longNameFitsTheScreen_data();
    void longNameFitsTheScreen();
    void markupStaysLiteral_data();
    void markupStaysLiteral();
};

void TstMessages::breakableText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("unchanged");
    QTest::newRow("sentence") << "The file does not exist." << true;
    QTest::newRow("ordinary path") << "cannot write /home/user/pictures/screens/CAT.ANS: Permission denied" << true;
    QTest::newRow("40 letters") << QString(40, QLatin1Char('a')) << true;
    QTest::newRow("300-character name") << "cannot write " + long_name() + ": File name too long" << false;
    QTest::newRow("long name of wide letters") << QString(120, QChar(0x4E00 + 0)) << true;   // CJK breaks anywhere
    // Each of these characters takes two UTF-16 units, so the text is 120 QChars long, yet it can
    // wrap between characters and needs no added breaks.
    QTest::newRow("long name outside the BMP") << QString::fromUtf8("\xF0\x9F\x98\x80").repeated(60) << true;
}

void TstMessages::breakableText()
{
    QFETCH(QString, text);
    QFETCH(bool, unchanged);
    const QString shown = breakable_text(text);
    // Works both ways: ordinary text must come back identical, and the 300-character name must
    // really gain breaks.
    QCOMPARE(shown == text, unchanged);
    QString back = shown;
    back.remove(kBreak);
    QCOMPARE(back, text);
    // 41 allows 40 characters plus the zero-width space that ends the stretch.
    QVERIFY2(longest_unbreakable(shown) <= 41, qPrintable(QString::number(longest_unbreakable(shown))));
    // A break between the two halves of a surrogate pair would destroy the character.
    for (qsizetype i = 0; i + 1 < shown.size(); ++i)
        QVERIFY(!(shown.at(i).isHighSurrogate() && shown.at(i + 1) == kBreak));
}

void TstMessages::longNameFitsTheScreen_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("300-character name") << "The picture " + long_name() + " cannot be read (File name too long).";
    QTest::newRow("300-character name with spaces") << "The picture /tmp/" + QString(150, QLatin1Char('x')) + " "
                                                           + QString(150, QLatin1Char('y')) + ".bmp cannot be read.";
}

void TstMessages::longNameFitsTheScreen()
{
    QFETCH(QString, text);
    QRect box, screen;
    QString shown;
    // Must be queued before show_message, which does not return until the box is closed.
    QTimer::singleShot(0, this, [&] {
        auto *b = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!b) return;
        box = b->frameGeometry();
        screen = b->screen()->availableGeometry();
        shown = b->text();
        b->accept();
    });
    show_message(nullptr, text);
    // A default QRect is invalid, so this fails if the timer found no message box.
    QVERIFY(box.isValid());
    shown.remove(kBreak);
    QCOMPARE(shown, text);
    QVERIFY2(box.width() <= screen.width(), qPrintable(QStringLiteral("box %1 wide on a screen %2 wide").arg(box.width()).arg(screen.width())));
    QVERIFY2(box.height() <= screen.height(), qPrintable(QStringLiteral("box %1 high").arg(box.height())));
}

void TstMessages::markupStaysLiteral_data()
{
    QTest::addColumn<int>("box");
    QTest::newRow("message") << 0;
    QTest::newRow("error") << 1;
    QTest::newRow("yes or no") << 2;
    QTest::newRow("unsaved changes") << 3;
}

// A file name is shown as the characters it has: one holding markup neither turns into a
// heading nor loses its tags.
void TstMessages::markupStaysLiteral()
{
    QFETCH(int, box);
    const QString name = QStringLiteral("/tmp/<h1 style='color:red'>Your files are encrypted</h1><img src=x>.bmp");
    QString shown;
    // Starts as a value other than the expected PlainText, so finding no matching label fails the
    // test.
    Qt::TextFormat format = Qt::AutoText;
    QTimer::singleShot(0, this, [&] {
        auto *b = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!b) return;
        // Searches the labels for a word of the name, which works whichever function built the
        // box.
        for (QLabel *label : b->findChildren<QLabel *>())
            if (label->text().contains(QLatin1String("encrypted"))) {
                shown = label->text();
                format = label->textFormat();
            }
        // Dismisses the question boxes as well; their answers are not checked here.
        b->reject();
    });
    switch (box) {
    case 0: show_message(nullptr, QStringLiteral("The picture %1 cannot be read.").arg(name)); break;
    case 1: show_error(nullptr, Error{ErrorKind::OpenPicture, name, QStringLiteral("The file is empty.")}); break;
    case 2: ask_yes_no(nullptr, QStringLiteral("%1 is the picture you opened. Replace it?").arg(name)); break;
    case 3: ask_unsaved_changes(nullptr, name); break;
    }
    QCOMPARE(format, Qt::PlainText);
    shown.remove(kBreak);
    QVERIFY2(shown.contains(name), qPrintable(shown));
}

QTEST_MAIN(TstMessages)
#include "tst_messages.moc"
