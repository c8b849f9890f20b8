// SPDX-License-Identifier: MIT
// The settings document and the conversions of the settings file's values.
#include "tests/fixtures/inifiles.h"
#include "core/settings/inifile.h"
#include "core/settings/settingsvalues.h"

#include <QRandomGenerator>
#include <QTest>

using namespace kpx;

namespace {

// Checks the INI document and the setting conversions together, mostly by comparing bytes. A test
// parses or builds an IniFile, reads or sets values through it, and compares the serialised result
// with the expected text. The example joined here serves as both the input to read and the output
// to reproduce. Each test builds its own documents, so the tests share only constants and do not
// depend on their order.
const QByteArray kExample = testing::kIniOptionsExample + testing::kIniKpxExample;

QString valueOf(const IniFile &f, const char *section, const char *key)
{
    return f.value(QString::fromLatin1(section), QString::fromLatin1(key)).value_or(QStringLiteral("<none>"));
}

} // namespace

// Test data columns are stored as QVariant, so the type must be declared before addColumn() and
// QFETCH can carry it.
Q_DECLARE_METATYPE(std::optional<int>)

class TestIniFile : public QObject {
    Q_OBJECT

private slots:
    void exampleReadAndWrittenByteForByte()
    {
        const IniFile read = IniFile::parse(kExample);
        // Nothing has been set, so each byte must come back. This also needs an example whose
        // lines all end in CR LF, as serialize() writes no other line end.
        QCOMPARE(read.serialize(), kExample);

        std::optional<SettingValue> v = read_setting(read, SettingKey::PCBviewer);
        QVERIFY(v);
        QCOMPARE(v->text, QStringLiteral("PCBEDIT.EXE"));
        QCOMPARE(read_setting(read, SettingKey::PreviewToggle)->text, QStringLiteral("1"));
        QCOMPARE(read_setting(read, SettingKey::VoiceToggle)->number, 0);
        QCOMPARE(read_setting(read, SettingKey::Font)->number, 12);
        QCOMPARE(read_setting(read, SettingKey::Text)->text, QStringLiteral("HELLO"));
        QCOMPARE(read_setting(read, SettingKey::TextStyle)->number, 3);
        QCOMPARE(read_setting(read, SettingKey::FitToCanvas)->number, 0);
        QCOMPARE(read_setting(read, SettingKey::Recent1)->text, QStringLiteral("/home/me/My Pictures/cat.jpg"));
        QVERIFY(!read_setting(read, SettingKey::Recent3));   // empty: as if missing

        // The same values written into an empty document give the same bytes.
        IniFile written;
        // The blanks around the 1 must be removed by written_text(), or the final comparison
        // fails.
        const QStringList texts = {QStringLiteral("PCBEDIT.EXE"), QStringLiteral("THEDRAW.EXE"),
                                   QStringLiteral("VBDOS.EXE"), QStringLiteral(" 1 ")};
        const int numbers[] = {1, 0};
        // These count through the two arrays in table order: the first four text keys take
        // texts[0] to texts[3], then Sound_Toggle takes 1 and Voice_Toggle takes 0.
        int t = 0, n = 0;
        // The walk follows the table because setValue() appends: a new key goes to the end of its
        // section and a new section to the end of the document. The order of the rows therefore
        // becomes the order of the lines.
        for (const SettingInfo &info : kSettings) {
            QString value;
            switch (info.key) {
            case SettingKey::PCBviewer: case SettingKey::ANSviewer: case SettingKey::BASviewer:
            case SettingKey::PreviewToggle:
                value = written_text(info.key, texts[t++]);
                break;
            case SettingKey::SoundToggle: case SettingKey::VoiceToggle:
                value = written_number(info.key, numbers[n++]);
                break;
            case SettingKey::SigTag: value = written_text(info.key, QStringLiteral("KPX ")); break;
            case SettingKey::SigTagToggle: value = written_number(info.key, 1); break;
            case SettingKey::Font: value = written_number(info.key, 12); break;
            case SettingKey::FontSize: value = written_number(info.key, 4); break;
            case SettingKey::Text: value = written_text(info.key, QStringLiteral("  HELLO ")); break;
            // written_number() puts a blank before the 3, and setValue() has to keep it in the
            // line, although value() strips it again on reading.
            case SettingKey::TextStyle: value = written_number(info.key, 3); break;
            case SettingKey::PairedCells:   // our own section's later keys, not in the example
            case SettingKey::WindowWidth: case SettingKey::WindowHeight: case SettingKey::WindowMaximized:
            case SettingKey::Zoom: case SettingKey::Grid: case SettingKey::ResampleMethod:
            case SettingKey::Brightness: case SettingKey::Contrast:
            case SettingKey::Sauce: case SettingKey::SauceAuthor: case SettingKey::SauceGroup:
                continue;
            case SettingKey::FitToCanvas: value = written_number(info.key, 0); break;
            case SettingKey::Recent1: value = written_text(info.key, QStringLiteral(" /home/me/My Pictures/cat.jpg ")); break;
            case SettingKey::Recent2: value = written_text(info.key, QStringLiteral("/tmp/logo.bmp")); break;
            case SettingKey::Recent3: case SettingKey::Recent4: case SettingKey::Recent5:
                // An empty value still writes the key with nothing after the equals sign, which
                // read_setting() later treats as missing.
                value = written_text(info.key, QString());
                break;
            case SettingKey::DisplayPalette: continue;   // the example was written before there was one
            }
            written.setValue(QString::fromLatin1(info.section), QString::fromLatin1(info.name), value);
        }
        QCOMPARE(written.serialize(), kExample);
    }

    void namesMatchWithoutRegardToCase()
    {
        IniFile f = IniFile::parse("[options]\nsound_TOGGLE = 0\n[TEXT TOOL]\nfont=7\n");
        QCOMPARE(valueOf(f, "Options", "Sound_Toggle"), QStringLiteral("0"));
        QCOMPARE(valueOf(f, "Text Tool", "Font"), QStringLiteral("7"));
        f.setValue(u"Options", u"Sound_Toggle", QStringLiteral("1"));
        f.setValue(u"Text Tool", u"FONT", QStringLiteral("8"));
        // The names keep the spelling of the file, not that of the caller, while the blanks around
        // the equals sign go: "sound_TOGGLE = 0" becomes "sound_TOGGLE=1".
        QCOMPARE(f.serialize(), QByteArray("[options]\r\nsound_TOGGLE=1\r\n[TEXT TOOL]\r\nfont=8\r\n"));
    }

    void otherContentIsKept()
    {
        // The input mixes LF, a lone CR after "[Last]" and a last line with no end at all; the
        // output must end each line in CR LF.
        const QByteArray before =
            "; written by hand\n"
            "[Other Program]\n"
            "Colour=blue\n"
            "\n"
            "[Options]\n"
            "ANSviewer=less\n"
            "this line is junk\n"
            "Unknown=kept\n"
            "\n"
            "[Last]\r"
            "x=1";
        IniFile f = IniFile::parse(before);
        f.setValue(u"Options", u"ANSviewer", QStringLiteral("ansiview"));
        // The key is missing, so it is added after "Unknown=kept" but before the blank line, which
        // stays as the gap in front of "[Last]".
        f.setValue(u"Options", u"Sound_Toggle", QStringLiteral("0"));
        // Neither the section nor the key exists, so both go to the end of the document. The
        // unfinished line "x=1" must get its line end first, or the new header would run into it.
        f.setValue(u"Text Tool", u"Font", QStringLiteral("3"));
        QCOMPARE(f.serialize(), QByteArray(
            "; written by hand\r\n"
            "[Other Program]\r\n"
            "Colour=blue\r\n"
            "\r\n"
            "[Options]\r\n"
            "ANSviewer=ansiview\r\n"
            "this line is junk\r\n"
            "Unknown=kept\r\n"
            "Sound_Toggle=0\r\n"
            "\r\n"
            "[Last]\r\n"
            "x=1\r\n"
            "[Text Tool]\r\n"
            "Font=3\r\n"));
    }

    void firstOfDuplicatesCounts()
    {
        // Both kinds of repetition are present: a key twice in one section, and the section itself
        // twice.
        IniFile f = IniFile::parse("[Options]\nFont=1\nFont=2\n[Options]\nFont=3\n");
        QCOMPARE(valueOf(f, "Options", "Font"), QStringLiteral("1"));
        // Only the line that value() finds is changed. Font=2 and the Font=3 of the second section
        // stay, as lookups stop at the first match.
        f.setValue(u"Options", u"Font", QStringLiteral("9"));
        QCOMPARE(f.serialize(), QByteArray("[Options]\r\nFont=9\r\nFont=2\r\n[Options]\r\nFont=3\r\n"));
    }

    void valueCannotInjectLines()
    {
        IniFile f;
        // Each CR and each LF becomes one blank, so the pair after "view" gives two blanks, the LF
        // and the last CR give one each, and the NUL vanishes without a trace.
        f.setValue(u"Options", u"ANSviewer", QStringLiteral("view\r\n[Options]\nSound_Toggle=0\r") + QChar(0) + QStringLiteral("x"));
        const QByteArray bytes = f.serialize();
        // One line end for the added header and one for the key: the value has added none.
        QCOMPARE(bytes.count("\r\n"), 2);
        QVERIFY(!bytes.contains('\0'));
        const IniFile again = IniFile::parse(bytes);
        // The text "Sound_Toggle=0" is still there, but inside the value of ANSviewer, so it must
        // not be found as a key.
        QCOMPARE(valueOf(again, "Options", "Sound_Toggle"), QStringLiteral("<none>"));
        QCOMPARE(valueOf(again, "Options", "ANSviewer"), QStringLiteral("view  [Options] Sound_Toggle=0 x"));
    }

    void byteOrderMarkAndNulsHandled()
    {
        const char raw[] = "\xEF\xBB\xBF[Options]\r\nSigTaG=AB\0CD\r\n";
        // The length is passed because the text holds a NUL, at which a plain C string would end.
        // The 1 taken off is the terminator that the compiler adds.
        const QByteArray bytes(raw, sizeof raw - 1);
        const IniFile f = IniFile::parse(bytes);
        // Reading stops at the NUL, but the line is kept whole, so "CD" is still there when the
        // document is written.
        QCOMPARE(valueOf(f, "Options", "SigTaG"), QStringLiteral("AB"));
        QCOMPARE(f.serialize(), bytes);

        // The same bytes at the start of a value are part of the value, and stay through a save.
        IniFile marked = IniFile::parse("[Options]\r\nPCBviewer=\f\xEF\xBB\xBFview\r\n");
        const QString value = QChar(0xFEFF) + QStringLiteral("view");
        // IniFile removes only blanks and tabs, and PCBviewer is read as stored, so the form feed
        // comes through.
        QCOMPARE(read_setting(marked, SettingKey::PCBviewer)->text, QChar(u'\f') + value);
        // written_text() trims all white space at the ends, which takes the form feed. U+FEFF is
        // not white space to QString and stays, now as the first character of the value.
        marked.setValue(u"Options", u"PCBviewer", written_text(SettingKey::PCBviewer, QChar(u'\f') + value));
        QCOMPARE(read_setting(IniFile::parse(marked.serialize()), SettingKey::PCBviewer)->text, value);
    }

    // Each row pairs a stored text with its number; N() stands for nothing, the answer for a value
    // outside 16 bits.
    void profileNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<int>>("expected");
        using N = std::optional<int>;
        QTest::newRow("plain") << "3" << N(3);
        QTest::newRow("blanks") << "  3 " << N(3);
        QTest::newRow("leading number") << "12abc" << N(12);
        QTest::newRow("no number") << "abc" << N(0);
        QTest::newRow("negative") << "-1" << N(-1);
        QTest::newRow("plus") << "+7" << N(7);
        QTest::newRow("half to even down") << "2.5" << N(2);
        QTest::newRow("half to even up") << "3.5" << N(4);
        QTest::newRow("zero and a half") << "0.5" << N(0);
        QTest::newRow("no whole part") << ".5" << N(0);
        // The last digit alone lifts the fraction above one half, so the result is 3 where "2.5"
        // gives 2.
        QTest::newRow("above half") << "2.5000001" << N(3);
        QTest::newRow("below half") << "2.4999" << N(2);
        QTest::newRow("negative half") << "-2.5" << N(-2);
        QTest::newRow("negative half odd") << "-1.5" << N(-2);
        QTest::newRow("largest") << "32767" << N(32767);
        QTest::newRow("too large") << "32768" << N();
        QTest::newRow("rounds out of range") << "32767.5" << N();
        QTest::newRow("smallest") << "-32768" << N(-32768);
        QTest::newRow("smallest by rounding") << "-32768.5" << N(-32768);
        QTest::newRow("too small") << "-32769" << N();
        QTest::newRow("huge") << "99999999999999999999999999" << N();
        // Leading zeros leave the sum at 0, so a long text is not by itself out of range.
        QTest::newRow("zeros") << "0000000000000000000000000005" << N(5);
    }

    void profileNumber()
    {
        // QFETCH finds a column by its name and type, so both must match those added in
        // profileNumber_data().
        QFETCH(QString, text);
        QFETCH(std::optional<int>, expected);
        QCOMPARE(profile_number(text), expected);
    }

    void readConversions()
    {
        // At 400 characters the text is longer than kMaxSettingLength, so reading must return its
        // first 255.
        const QByteArray longText(400, 'A');
        const IniFile f = IniFile::parse(
            "[Options]\r\nPCBviewer=\r\nANSviewer=" + longText + "\r\nSound_Toggle=70000\r\nVoice_Toggle=junk\r\n"
            "[Text Tool]\r\nText=   HELLO   \r\nTextStyle=3\r\nFontSize=99\r\n");
        QVERIFY(!read_setting(f, SettingKey::PCBviewer));             // empty: default stays
        QCOMPARE(read_setting(f, SettingKey::ANSviewer)->text, QString(255, QLatin1Char('A')));
        QVERIFY(!read_setting(f, SettingKey::SoundToggle));           // beyond 16 bits
        QCOMPARE(read_setting(f, SettingKey::VoiceToggle)->number, 0); // no number reads as 0
        QVERIFY(!read_setting(f, SettingKey::BASviewer));             // missing
        QCOMPARE(read_setting(f, SettingKey::Text)->text, QStringLiteral("HELLO"));
        QCOMPARE(read_setting(f, SettingKey::TextStyle)->number, 3);
        QCOMPARE(read_setting(f, SettingKey::FontSize)->number, 99);  // the list refuses it later

        // The blank goes before zero as well; only a negative number of this key is written
        // without it.
        QCOMPARE(written_number(SettingKey::TextStyle, 0), QStringLiteral(" 0"));
        QCOMPARE(written_number(SettingKey::TextStyle, -1), QStringLiteral("-1"));
        QCOMPARE(written_number(SettingKey::Font, -1), QStringLiteral("-1"));
        QCOMPARE(written_number(SettingKey::FontSize, 4), QStringLiteral("4"));
    }

    // Whatever the bytes, reading never fails and writing gives a document that reads back.
    void arbitraryBytesNeverBreakTheDocument()
    {
        // The fixed seed gives the same 200 documents on each run, so a failure can be repeated.
        QRandomGenerator rng(1234);
        for (int round = 0; round < 200; ++round) {
            // Lengths run from 0 to 599, which includes the empty document. The bytes may start
            // out unset because the loop below writes each one.
            QByteArray bytes(int(rng.bounded(600)), Qt::Uninitialized);
            for (char &c : bytes) {
                const char pick[] = {'[', ']', '=', '\r', '\n', ';', ' ', '\0', 'a', 'O', '\xff'};
                // About two bytes in three come from the characters listed above, so headers, key
                // lines, line ends and NULs turn up far more often than in evenly spread bytes.
                c = rng.bounded(3) ? pick[rng.bounded(int(sizeof pick))] : char(rng.bounded(256));
            }
            IniFile f = IniFile::parse(bytes);
            // The results are not looked at; this only shows that each key can be looked up and
            // converted whatever the document holds.
            for (const SettingInfo &info : kSettings)
                read_setting(f, info.key);
            f.setValue(u"Options", u"Sound_Toggle", QStringLiteral("1"));
            const IniFile again = IniFile::parse(f.serialize());
            // The input itself is no yardstick, since its line ends may change on the first write.
            // From then on, reading and writing must change nothing.
            QCOMPARE(again.serialize(), f.serialize());
            // setValue() changes the first match and value() reads the first match, so the 1 is
            // found even if the random lines hold the same key.
            QCOMPARE(read_setting(again, SettingKey::SoundToggle)->number, 1);
        }
    }
};

// No application object is created; the classes tested here work without one.
QTEST_APPLESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
