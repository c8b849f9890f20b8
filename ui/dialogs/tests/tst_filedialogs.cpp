// SPDX-License-Identifier: MIT
// The open, save and background colour dialogs on real folders: listing, filtering, preview,
// delete, a volume that vanished, the background swatches, the save dialog's proposals.
#include "tests/fixtures/files.h"
#include "core/canvas/document.h"
#include "ui/common/cues.h"
#include "core/color/consolecolor.h"
#include "ui/dialogs/backgrounddialog.h"
#include "ui/dialogs/filelists.h"
#include "ui/dialogs/opendialog.h"
#include "core/imaging/paths.h"
#include "core/imaging/pictureloader.h"
#include "ui/dialogs/savedialog.h"
#include "tests/fixtures/dialogdriver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace kpx;

namespace {

const QString kCorpus = testing::corpus_dir();

QStringList texts(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text().trimmed();
    return out;
}

void select_file(FileList *list, const QString &name)
{
    const QList<QListWidgetItem *> items = list->findItems(name, Qt::MatchExactly);
    QVERIFY2(!items.isEmpty(), qPrintable(name));
    list->setCurrentItem(items.first());
    items.first()->setSelected(true);
}

QImage canvas_with(const QString &path, QRgb background = qRgb(0, 0, 0), Placement placement = Placement::NaturalSize)
{
    Canvas c;
    c.setBackgroundColor(background);
    c.setBasePicture(load_picture(path, placement).value());
    return c.image();
}

// Records the key presses a window receives.
struct KeyRecorder : QObject {
    QList<int> keys;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress) keys << static_cast<QKeyEvent *>(e)->key();
        return false;
    }
};

} // namespace

class TstFileDialogs : public QObject {
    Q_OBJECT

    QTemporaryDir m_tmp;
    QString m_dir;   // logo.bmp, PIC.BMP, other.Bmp, arrow.ico, readme.txt, trap.bmp/, sub/

private slots:
    void initTestCase()
    {
        kpx::set_picture_reader(qEnvironmentVariable("KPX_BIN_DIR") + QStringLiteral("/kpx-read"));   // the program's folder
        QVERIFY(m_tmp.isValid());
        m_dir = m_tmp.filePath(QStringLiteral("Art Work"));
        QDir().mkpath(m_dir + QStringLiteral("/sub"));
        QDir().mkpath(m_dir + QStringLiteral("/trap.bmp"));
        const QString bmp = kCorpus + QStringLiteral("/bmp/bmpsuite/g/pal8.bmp");
        if (!QFile::exists(bmp)) QSKIP("no corpus");
        for (const char *name : {"logo.bmp", "PIC.BMP", "other.Bmp"})
            QVERIFY(QFile::copy(bmp, m_dir + QLatin1Char('/') + QLatin1String(name)));
        QVERIFY(QFile::copy(kCorpus + QStringLiteral("/ico/nsis/arrow-install.ico"), m_dir + QStringLiteral("/arrow.ico")));
        QFile text(m_dir + QStringLiteral("/readme.txt"));
        QVERIFY(text.open(QIODevice::WriteOnly));
    }

    void openDialogListsAndFilters()
    {
        Cues cues;
        Document doc;
        OpenDialog dialog(cues, doc, nullptr);
        QCOMPARE(dialog.property("helpContextId").toInt(), 6000);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Select a Picture to Open"));
        auto *files = dialog.findChild<FileList *>(QStringLiteral("File1"));
        auto *folders = dialog.findChild<FolderList *>(QStringLiteral("Dir1"));
        auto *type = dialog.findChild<QComboBox *>(QStringLiteral("cboFileType"));
        QVERIFY(files && folders && type && dialog.findChild<DriveList *>(QStringLiteral("Drive1")));
        // "All pictures" first, then the three Windows formats as they always were, then the
        // formats of the machine's readers.
        QStringList entries;
        for (int i = 0; i < type->count(); ++i) entries << type->itemText(i);
        QCOMPARE(entries.mid(0, 4), (QStringList{"All pictures", "BMP - Windows BitMap", "ICO - Windows Icon", "WMF - Windows MetaFile"}));
        for (const char *entry : {"PNG - Portable Network Graphics", "JPEG - JPEG Photo", "GIF - Graphics Interchange Format",
                                  "WebP - WebP Picture", "TIFF - Tagged Image File", "SVG - Scalable Vector Graphics"})
            QVERIFY2(entries.indexOf(QLatin1String(entry)) > 3, entry);
        QCOMPARE(type->currentIndex(), 0);
        type->setCurrentIndex(1);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Select Windows Bitmap [BMP] to Open"));

        dialog.setFolder(m_dir);
        QCOMPARE(dialog.folder(), m_dir);
        // Upper-case pattern, any case of name; a folder named like a picture is no file.
        QCOMPARE(texts(files), (QStringList{"logo.bmp", "other.Bmp", "PIC.BMP"}));
        QCOMPARE(dialog.selectedFile(), QStringLiteral("logo.bmp"));   // a new folder selects its first file
        QCOMPARE(dialog.selectedPath(), m_dir + QStringLiteral("/logo.bmp"));
        QVERIFY(texts(folders).contains(QStringLiteral("trap.bmp")));
        QVERIFY(texts(folders).contains(QStringLiteral("sub")));

        type->setCurrentIndex(2);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Select Windows Icon [ICO] to Open"));
        QCOMPARE(texts(files), QStringList{"arrow.ico"});
        QVERIFY(dialog.selectedFile().isEmpty());   // re-filtering selects nothing
        type->setCurrentIndex(0);
        QCOMPARE(texts(files), (QStringList{"arrow.ico", "logo.bmp", "other.Bmp", "PIC.BMP"}));   // not readme.txt

        // Opening a subfolder through the list (double-click or Enter).
        const QList<QListWidgetItem *> sub = folders->findItems(QStringLiteral("sub"), Qt::MatchEndsWith);
        QCOMPARE(sub.size(), 1);
        folders->setCurrentItem(sub.first());
        QTest::keyClick(folders, Qt::Key_Return);
        QCOMPARE(dialog.folder(), m_dir + QStringLiteral("/sub"));
        QVERIFY(dialog.isHidden());   // Enter opened the folder, it did not press OK
    }

    // A name too long for the list keeps its start and extension in sight (the middle elided)
    // and shows whole as the item's tooltip.
    void longNamesShowTheirEnds()
    {
        QTemporaryDir dir;
        const QString name = QStringLiteral("holiday photos from the summer of 2026, beach and harbour, final.bmp");
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        FileList list;
        list.resize(120, 200);
        list.setPattern(QStringLiteral("*.BMP"));
        list.setPath(dir.path());
        QCOMPARE(list.count(), 1);
        QCOMPARE(list.item(0)->text(), name);
        QCOMPARE(list.item(0)->toolTip(), name);
        QCOMPARE(list.textElideMode(), Qt::ElideMiddle);
        // Shown, the name's place is no wider than the list (so it is elided there), and no
        // sideways scrolling hides its end; also after the list has grown.
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        for (int width : {120, 200}) {
            list.resize(width, 200);
            QTRY_COMPARE(list.visualItemRect(list.item(0)).width(), list.viewport()->width());
            QCOMPARE(list.horizontalScrollBar()->maximum(), 0);
        }
    }

    // The path box: a folder opens, a file opens its folder and is selected (switching to
    // "All pictures" when the chosen type hides it), anything else is reported; Enter in the
    // box does not press OK.
    void pathBox()
    {
        Cues cues;
        Document doc;
        OpenDialog dialog(cues, doc, nullptr);
        auto *box = dialog.findChild<QLineEdit *>(QStringLiteral("txtPath"));
        auto *type = dialog.findChild<QComboBox *>(QStringLiteral("cboFileType"));
        QVERIFY(box);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        box->setText(m_dir + QStringLiteral("/sub"));
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(dialog.folder(), m_dir + QStringLiteral("/sub"));
        QVERIFY(dialog.isVisible());
        QCOMPARE(box->text(), m_dir + QStringLiteral("/sub"));

        // Enter on a file opens it, as OK does.
        type->setCurrentIndex(1);   // bitmaps only
        box->setText(QStringLiteral("  ") + m_dir + QStringLiteral("/arrow.ico  "));
        QTest::keyClick(box, Qt::Key_Enter);
        QCOMPARE(dialog.folder(), m_dir);
        QCOMPARE(type->currentIndex(), 0);
        QCOMPARE(dialog.selectedFile(), QStringLiteral("arrow.ico"));
        QVERIFY(dialog.isHidden());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.selectedPath(), m_dir + QStringLiteral("/arrow.ico"));

        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        box->setText(QStringLiteral("PIC.BMP"));   // relative to the open folder
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(dialog.selectedFile(), QStringLiteral("PIC.BMP"));
        QVERIFY(dialog.isHidden());

        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        ModalDriver driver;
        driver.run({driver.message()});
        box->setText(m_dir + QStringLiteral("/nothing here"));
        QTest::keyClick(box, Qt::Key_Return);
        QVERIFY(driver.done());
        QCOMPARE(driver.messages, QStringList{m_dir + QStringLiteral("/nothing here does not exist.")});
        QCOMPARE(dialog.folder(), m_dir);
        QVERIFY(dialog.isVisible());
        dialog.hide();
    }

    // Type-ahead in both lists; the folders' indent does not count.
    void typeAhead()
    {
        Cues cues;
        Document doc;
        OpenDialog dialog(cues, doc, nullptr);
        dialog.setFolder(m_dir);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *files = dialog.findChild<FileList *>(QStringLiteral("File1"));
        auto *folders = dialog.findChild<FolderList *>(QStringLiteral("Dir1"));
        QTest::keyClicks(files, QStringLiteral("pi"));
        QCOMPARE(dialog.selectedFile(), QStringLiteral("PIC.BMP"));
        QTest::keyClicks(folders, QStringLiteral("su"));
        QVERIFY(folders->currentItem());
        QCOMPARE(folders->currentItem()->text().trimmed(), QStringLiteral("sub"));
        QTest::keyClick(folders, Qt::Key_Return);
        QCOMPARE(dialog.folder(), m_dir + QStringLiteral("/sub"));
        dialog.hide();
    }

    // The volume list ends in "Home", which opens the home folder itself.
    void homeEntry()
    {
        Cues cues;
        Document doc;
        OpenDialog dialog(cues, doc, nullptr);
        dialog.setFolder(m_dir);
        auto *drives = dialog.findChild<DriveList *>(QStringLiteral("Drive1"));
        const int home = drives->findText(QStringLiteral("Home"));
        QVERIFY(home >= 0);
        QCOMPARE(home, drives->count() - 1);
        drives->setCurrentIndex(home);
        emit drives->activated(home);
        QCOMPARE(dialog.folder(), QDir::toNativeSeparators(QDir::homePath()));
    }

    // "Fit to canvas" starts ticked; the preview shows what the canvas will get, and follows
    // the box.
    void fitToCanvasPreview()
    {
        Cues cues;
        Document doc;
        OpenDialog dialog(cues, doc, nullptr);
        auto *fit = dialog.findChild<QCheckBox *>(QStringLiteral("chkFitToCanvas"));
        QVERIFY(fit && fit->isChecked());
        QCOMPARE(fit->text(), QStringLiteral("Fit to canvas"));
        QImage big(200, 200, QImage::Format_RGB32);
        big.fill(qRgb(255, 255, 255));
        QVERIFY(big.save(m_dir + QStringLiteral("/sub/big.png")));
        dialog.setPreviewTag(QStringLiteral("1"));
        dialog.setFolder(m_dir + QStringLiteral("/sub"));
        QVERIFY(dialog.goToPath(m_dir + QStringLiteral("/sub/big.png")).ok());
        QCOMPARE(dialog.previewImage().pixel(0, 0), qRgb(0, 0, 0));         // fitted: 46 x 46, centred
        QCOMPARE(dialog.previewImage().pixel(39, 23), qRgb(255, 255, 255));
        fit->setChecked(false);
        QCOMPARE(dialog.previewImage().pixel(0, 0), qRgb(255, 255, 255));   // natural size
        QCOMPARE(dialog.placement(), Placement::NaturalSize);
        QFile::remove(m_dir + QStringLiteral("/sub/big.png"));
    }

    void previewPane()
    {
        Cues cues;
        Document doc;
        OpenDialog dialog(cues, doc, nullptr);
        auto *files = dialog.findChild<FileList *>(QStringLiteral("File1"));
        auto *toggle = dialog.findChild<QPushButton *>(QStringLiteral("cmdPreview"));
        const QImage empty = dialog.previewImage();
        dialog.setFolder(m_dir);
        QCOMPARE(dialog.previewImage(), empty);   // closed pane: nothing loads
        QCOMPARE(dialog.width(), int(OpenDialog::CollapsedWidth));

        toggle->click();
        QCOMPARE(toggle->text(), QStringLiteral("&Preview <<"));
        QCOMPARE(dialog.previewTag(), QStringLiteral("1"));
        QCOMPARE(dialog.width(), int(OpenDialog::ExpandedWidth));
        QCOMPARE(dialog.previewImage(), empty);   // opening shows nothing until a selection
        select_file(files, QStringLiteral("PIC.BMP"));
        // What the canvas will get: "Fit to canvas" is ticked.
        QCOMPARE(dialog.previewImage(), canvas_with(m_dir + QStringLiteral("/PIC.BMP"), qRgb(0, 0, 0), Placement::FitToArea));

        dialog.setFolder(m_dir + QStringLiteral("/sub"));
        QCOMPARE(dialog.previewImage(), empty);   // a new folder clears the preview

        dialog.setFolder(m_dir);
        select_file(files, QStringLiteral("PIC.BMP"));
        toggle->click();
        QCOMPARE(dialog.previewTag(), QStringLiteral("0"));
        QCOMPARE(toggle->text(), QStringLiteral("&Preview >>"));
        QCOMPARE(dialog.previewImage(), empty);

        dialog.setPreviewTag(QStringLiteral("1"));
        QVERIFY(dialog.previewOpen());
        dialog.setPreviewTag(QStringLiteral("yes"));
        QVERIFY(!dialog.previewOpen());
        QCOMPARE(toggle->text(), QStringLiteral("&Preview >>"));
    }

    // A file that cannot be read empties the preview and says why in it; a new file type
    // clears the preview of a file it no longer lists (and keeps one it still lists).
    void previewOfUnreadableFileAndFilterChange()
    {
        QFile broken(m_dir + QStringLiteral("/sub/broken.bmp"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("BM not really a bitmap");
        broken.close();
        QVERIFY(QFile::copy(m_dir + QStringLiteral("/PIC.BMP"), m_dir + QStringLiteral("/sub/good.bmp")));
        QVERIFY(QFile::copy(m_dir + QStringLiteral("/arrow.ico"), m_dir + QStringLiteral("/sub/icon.ico")));
        Cues cues;
        Document doc;
        OpenDialog dialog(cues, doc, nullptr);
        auto *files = dialog.findChild<FileList *>(QStringLiteral("File1"));
        auto *type = dialog.findChild<QComboBox *>(QStringLiteral("cboFileType"));
        auto *enlarged = dialog.findChild<QLabel *>(QStringLiteral("imgPreview"));
        const QImage empty = dialog.previewImage();
        dialog.setPreviewTag(QStringLiteral("1"));
        dialog.setFolder(m_dir + QStringLiteral("/sub"));

        select_file(files, QStringLiteral("good.bmp"));
        QVERIFY(dialog.previewImage() != empty);
        select_file(files, QStringLiteral("broken.bmp"));
        QCOMPARE(dialog.previewImage(), empty);
        const QString reason = load_picture(m_dir + QStringLiteral("/sub/broken.bmp")).reason();
        QVERIFY(!reason.isEmpty());
        QVERIFY2(enlarged->text().contains(QStringLiteral("broken.bmp")) && enlarged->text().contains(reason),
                 qPrintable(enlarged->text()));
        select_file(files, QStringLiteral("good.bmp"));
        QVERIFY(enlarged->text().isEmpty());   // the picture again, no words

        type->setCurrentIndex(1);   // bitmaps: good.bmp is still listed
        QVERIFY(dialog.previewImage() != empty);
        type->setCurrentIndex(2);   // icons: it is not
        QCOMPARE(dialog.previewImage(), empty);
        select_file(files, QStringLiteral("icon.ico"));
        QVERIFY(dialog.previewImage() != empty);
        type->setCurrentIndex(1);
        QCOMPARE(dialog.previewImage(), empty);
        for (const char *name : {"broken.bmp", "good.bmp", "icon.ico"}) QFile::remove(m_dir + QStringLiteral("/sub/") + QLatin1String(name));
    }

    void deleteSelectedFile()
    {
        const QString dir = m_tmp.filePath(QStringLiteral("deletions"));
        QDir().mkpath(dir);
        for (const char *name : {"a.bmp", "b.bmp", "c.bmp"}) {
            QFile f(dir + QLatin1Char('/') + QLatin1String(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        Cues cues;
        Document doc;
        OpenDialog dialog(cues, doc, nullptr);
        dialog.setFolder(dir);
        auto *files = dialog.findChild<FileList *>(QStringLiteral("File1"));
        auto *del = dialog.findChild<QPushButton *>(QStringLiteral("cmdDelete"));

        select_file(files, QStringLiteral("a.bmp"));
        {
            ModalDriver no;
            no.run({no.message(QMessageBox::No)});
            del->click();
            QCOMPARE(no.messages, QStringList{dir + QStringLiteral("/a.bmp will be deleted.  You sure?")});
            QVERIFY(QFile::exists(dir + QStringLiteral("/a.bmp")));
            QCOMPARE(files->count(), 3);
        }
        {
            ModalDriver yes;
            yes.run({yes.message(QMessageBox::Yes), yes.message()});
            del->click();
            QCOMPARE(yes.messages, (QStringList{dir + QStringLiteral("/a.bmp will be deleted.  You sure?"),
                                                dir + QStringLiteral("/a.bmp deleted.")}));
            QVERIFY(!QFile::exists(dir + QStringLiteral("/a.bmp")));
            QCOMPARE(texts(files), (QStringList{"b.bmp", "c.bmp"}));
        }
        {   // The file vanished behind the dialog's back: reported, and the list catches up.
            select_file(files, QStringLiteral("b.bmp"));
            QVERIFY(QFile::remove(dir + QStringLiteral("/b.bmp")));
            ModalDriver gone;
            gone.run({gone.message(QMessageBox::Yes), gone.message()});
            del->click();
            QCOMPARE(gone.messages.size(), 2);
            QVERIFY2(gone.messages[1].startsWith(dir + QStringLiteral("/b.bmp could not be deleted (")),
                     qPrintable(gone.messages[1]));
            QCOMPARE(texts(files), QStringList{"c.bmp"});
            QVERIFY(gone.unexpected.isEmpty());
        }
    }

    // A volume that went away between listing and choosing: the system's reason, and the
    // list goes back to the volume of the open folder, which stays open.
    void vanishedVolume()
    {
        Cues cues;
        Document doc;
        OpenDialog dialog(cues, doc, nullptr);
        dialog.setFolder(m_dir);
        auto *drives = dialog.findChild<DriveList *>(QStringLiteral("Drive1"));
        const QString gone = m_tmp.filePath(QStringLiteral("unplugged"));
        drives->setVolumes({QStringLiteral("/"), gone});
        drives->setDriveOf(m_dir);
        QCOMPARE(drives->drive(), QStringLiteral("/"));
        ModalDriver driver;
        driver.run({driver.message()});
        drives->setCurrentIndex(1);
        emit drives->activated(1);
        QCOMPARE(driver.messages, QStringList{QStringLiteral("No such file or directory")});
        QCOMPARE(drives->drive(), QStringLiteral("/"));
        QCOMPARE(dialog.folder(), m_dir);
    }

    // Each swatch click recolours the canvas (one undo step each) and the preview at once; the
    // last one clicked stays. Uncovered pixels change, covered ones keep their colour.
    void backgroundColour()
    {
        Cues cues;
        Document doc;
        const QString icon = m_dir + QStringLiteral("/arrow.ico");
        doc.canvas().setBasePicture(load_picture(icon).value());
        doc.canvas().drawDot({70, 40}, qRgb(255, 255, 255));   // a stroke: gone after a colour click
        const QImage before = doc.canvas().copy();
        OpenDialog dialog(cues, doc, nullptr);
        QSignalSpy canvasChanged(&doc, &Document::changed);
        QStringList seen;
        ModalDriver driver;
        driver.run({[&](QWidget *w) {
            auto *bg = qobject_cast<BackgroundDialog *>(w);
            QVERIFY(bg);
            seen << bg->windowTitle() << bg->property("helpContextId").toString();
            QCOMPARE(bg->findChildren<ColorSwatch *>(QStringLiteral("lblFC")).size(), 16);
            QTest::mouseClick(bg->swatch(5), Qt::LeftButton);     // brown
            QTest::mouseClick(bg->swatch(46), Qt::LeftButton);    // light blue
            bg->findChild<QPushButton *>(QStringLiteral("cmdExit"))->click();
        }});
        dialog.findChild<QPushButton *>(QStringLiteral("cmdBackground"))->click();
        QCOMPARE(seen, (QStringList{"Select BackGround Color", "7000"}));
        const QRgb blue = console_rgb(9);
        QCOMPARE(canvasChanged.count(), 2);
        QCOMPARE(doc.canvas().backgroundColor(), blue);
        QCOMPARE(doc.canvas().image(), canvas_with(icon, blue));   // the stroke is gone
        QCOMPARE(doc.canvas().pixel(79, 47), qint64(kConsoleColors[9].pixel));
        QCOMPARE(doc.undoCount(), 2);
        QCOMPARE(doc.undoPicture(), canvas_with(icon, console_rgb(6)));
        doc.undo();
        doc.undo();
        QCOMPARE(doc.canvas().image(), before);
        QCOMPARE(dialog.previewImage().pixel(0, 0), blue);
    }

    // Help buttons press F1 in their own window.
    void helpButtonsPressF1()
    {
        Cues cues;
        Document doc;
        OpenDialog open(cues, doc, nullptr);
        BackgroundDialog background(cues, doc, &open);
        for (QDialog *dialog : {static_cast<QDialog *>(&open), static_cast<QDialog *>(&background)}) {
            KeyRecorder keys;
            dialog->installEventFilter(&keys);
            dialog->findChild<QPushButton *>(QStringLiteral("cmdHelp"))->click();
            QCoreApplication::processEvents();
            QCOMPARE(keys.keys, QList<int>{Qt::Key_F1});
            dialog->removeEventFilter(&keys);
        }
    }

    // The save dialog proposes folder, title and extension on a folder change and the full
    // path of a clicked file; only OK gives a name; the close button destroys it.
    void saveDialogProposals()
    {
        Cues cues;
        QPointer<SaveDialog> dialog = new SaveDialog(cues, nullptr);
        dialog->setDefaultName(QStringLiteral("Logo.ANS"));
        dialog->setPattern(QStringLiteral("*.BMP"));
        dialog->setFolder(m_dir);
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("txtSaveName"));
        auto *files = dialog->findChild<FileList *>(QStringLiteral("File1"));
        QCOMPARE(name->text(), m_dir + QStringLiteral("/Logo.ANS"));
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("lblDir"))->text(), m_dir);
        QCOMPARE(texts(files), (QStringList{"logo.bmp", "other.Bmp", "PIC.BMP"}));
        QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, files->visualItemRect(files->item(2)).center());
        QCOMPARE(name->text(), m_dir + QStringLiteral("/PIC.BMP"));

        ModalDriver cancel;
        cancel.run({[](QWidget *w) { w->findChild<QPushButton *>(QStringLiteral("cmdCancel"))->click(); }});
        QVERIFY(!dialog->run());

        ModalDriver ok;
        ok.run({[](QWidget *w) {
            auto *edit = w->findChild<QLineEdit *>(QStringLiteral("txtSaveName"));
            QVERIFY(edit->hasFocus());
            QCOMPARE(edit->selectedText(), edit->text());   // typing replaces the proposal
            QTest::keyClicks(edit, QStringLiteral("typed.bmp"));
            QTest::keyClick(edit, Qt::Key_Return);
        }});
        QCOMPARE(dialog->run().value_or(QString()), QStringLiteral("typed.bmp"));

        ModalDriver close;
        close.run({[](QWidget *w) { w->close(); }});
        QVERIFY(!dialog->run());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(dialog.isNull());
    }
};

QTEST_MAIN(TstFileDialogs)
#include "tst_filedialogs.moc"
