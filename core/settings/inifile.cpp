// SPDX-License-Identifier: MIT
#include "core/settings/inifile.h"

#include <QStringDecoder>

namespace kpx {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A text of blanks and tabs alone ends with b == e and gives an empty result.
QByteArray trimmed_blanks(const QByteArray &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && is_blank(s[b])) ++b;
    while (e > b && is_blank(s[e - 1])) --e;
    return s.mid(b, e - b);
}

// A value as one line: line breaks become blanks, NULs go.
QByteArray one_line(const QString &value)
{
    // parse ends a line at CR or LF, so a break left in a value would come back as a separate
    // line; "a\r\nb" becomes "a" and "b" with two blanks between. value() stops at the first NUL,
    // so one left in would hide what follows it.
    QByteArray out = value.toUtf8();
    out.replace('\r', ' ').replace('\n', ' ');
    out.replace(QByteArray(1, '\0'), QByteArray());
    return out;
}

} // namespace

IniFile::Line IniFile::classify(const QByteArray &text)
{
    Line line;
    line.text = text;
    const QByteArray t = trimmed_blanks(text);
    if (t.startsWith('[')) {
        const qsizetype close = t.indexOf(']');
        // Without a closing bracket the index is -1 and the line keeps its default kind. The
        // return below covers both cases, so "[a=b" is not taken for a key.
        if (close > 0) {
            line.kind = Kind::Section;
            line.name = trimmed_blanks(t.mid(1, close - 1));
        }
        return line;
    }
    if (t.startsWith(';'))
        return line;
    // Searched in the untrimmed text because valueStart is an offset into line.text: "  Width =
    // 80" has its "=" at 8, which gives the name "Width" and valueStart 9.
    const qsizetype eq = text.indexOf('=');
    if (eq < 0)
        return line;
    line.name = trimmed_blanks(text.left(eq));
    if (line.name.isEmpty())
        return line;
    line.kind = Kind::Key;
    line.valueStart = int(eq + 1);
    return line;
}

IniFile IniFile::parse(const QByteArray &bytes)
{
    IniFile doc;
    qsizetype pos = 0;
    // Taken off before the split, or its bytes would stand ahead of a "[" on the first line and
    // hide that section.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        doc.m_bom = true;
        pos = 3;
    }
    const qsizetype n = bytes.size();
    while (pos < n) {
        qsizetype end = pos;
        while (end < n && bytes[end] != '\r' && bytes[end] != '\n') ++end;
        doc.m_lines.append(classify(bytes.mid(pos, end - pos)));
        // CR LF is one break, and so is a lone CR or LF. A break at the very end adds no empty
        // line.
        if (end < n && bytes[end] == '\r' && end + 1 < n && bytes[end + 1] == '\n')
            pos = end + 2;
        else
            pos = end + 1;
    }
    return doc;
}

bool IniFile::isUtf8(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    // Decoding happens when the result becomes a QString, so this must come before hasError().
    const QString text = utf8(bytes);
    return !utf8.hasError();
}

int IniFile::findSection(const QByteArray &name) const
{
    for (int i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].kind == Kind::Section && m_lines[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int IniFile::sectionEnd(int header) const
{
    int i = header + 1;
    while (i < m_lines.size() && m_lines[i].kind != Kind::Section) ++i;
    return i;
}

// The first match wins, as in findSection. value and setValue both search this way, so with
// duplicates the line that is changed is the one that is read.
int IniFile::findKey(int header, const QByteArray &key) const
{
    const int end = sectionEnd(header);
    for (int i = header + 1; i < end; ++i)
        if (m_lines[i].kind == Kind::Key && m_lines[i].name.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// A missing section or key gives nullopt, while "Key=" gives an empty string.
std::optional<QString> IniFile::value(QStringView section, QStringView key) const
{
    const int header = findSection(section.toUtf8());
    if (header < 0)
        return std::nullopt;
    const int at = findKey(header, key.toUtf8());
    if (at < 0)
        return std::nullopt;
    const Line &line = m_lines[at];
    QByteArray v = line.text.mid(line.valueStart);
    const qsizetype nul = v.indexOf('\0');
    if (nul >= 0)
        v.truncate(nul);
    // A value that starts with the bytes of a byte-order mark keeps them as a character;
    // dropping them would change the value at every save.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return QString(utf8(trimmed_blanks(v)));
}

void IniFile::setValue(QStringView section, QStringView key, const QString &value)
{
    const QByteArray sectionName = section.toUtf8();
    const QByteArray keyName = key.toUtf8();
    int header = findSection(sectionName);
    if (header < 0) {
        m_lines.append(classify('[' + sectionName + ']'));
        header = int(m_lines.size() - 1);
    }
    const int at = findKey(header, keyName);
    if (at >= 0) {
        // The name keeps the file's spelling, but blanks around "=" go. classify runs again so
        // that valueStart fits the new text.
        m_lines[at] = classify(m_lines[at].name + '=' + one_line(value));
        return;
    }
    // New keys go after the section's last key, ahead of any blank lines or comments that
    // separate it from the next section.
    int insertAt = header + 1;
    const int end = sectionEnd(header);
    // With the header at 3, keys at 4 and 5 and a blank line at 6, the new key goes in at 6; in a
    // section without keys it goes right below the header.
    for (int i = header + 1; i < end; ++i)
        if (m_lines[i].kind == Kind::Key)
            insertAt = i + 1;
    m_lines.insert(insertAt, classify(keyName + '=' + one_line(value)));
}

QByteArray IniFile::serialize() const
{
    QByteArray out;
    if (m_bom)
        out += "\xEF\xBB\xBF";
    for (const Line &line : m_lines) {
        out += line.text;
        out += "\r\n";
    }
    return out;
}

} // namespace kpx
