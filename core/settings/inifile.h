// SPDX-License-Identifier: MIT
// A settings document in the Windows INI layout, kept line by line so that a rewrite changes
// only the values it sets: "[Section]" lines start sections, "key=value" lines hold values,
// section and key names match without regard to ASCII case, and every other line (comments,
// blank lines, junk, other programs' sections) is written back exactly as it was read.
// Serialised lines always end in CR LF.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace kpx {

class IniFile {
public:
    IniFile() = default;

    // Reads a document from bytes. Lines may end in CR LF, LF or CR. Never fails: lines that
    // are neither a section header nor a key line are kept as they are.
    static IniFile parse(const QByteArray &bytes);

    // True when `bytes` are UTF-8 text (ASCII included, a byte-order mark allowed). A file in
    // another encoding (Latin-1, binary junk) is not read: its lines would be taken apart and
    // written back with every character that is not UTF-8 replaced.
    static bool isUtf8(const QByteArray &bytes);

    // The value of the first `key` in the first section named `section`, with blanks and
    // tabs at both ends removed and cut at the first NUL byte; nothing when there is no such
    // key. Bytes are read as UTF-8.
    std::optional<QString> value(QStringView section, QStringView key) const;

    // Sets the first matching key, or adds it at the end of the section (adding the section
    // at the end of the document when it is missing). Line breaks in the value become blanks
    // and NUL characters are dropped, so a value can never start a line of its own.
    void setValue(QStringView section, QStringView key, const QString &value);

    // The document with every line ended by CR LF.
    QByteArray serialize() const;

    bool isEmpty() const { return m_lines.isEmpty(); }

private:
    enum class Kind { Other, Section, Key };
    struct Line {
        Kind kind = Kind::Other;
        QByteArray text;   // the whole line, without its line end
        QByteArray name;   // section or key name, blanks removed (Section, Key)
        int valueStart = 0; // Key: offset of the value inside `text`
    };
    static Line classify(const QByteArray &text);
    int findSection(const QByteArray &name) const;
    int sectionEnd(int header) const;   // index after the section's last line
    int findKey(int header, const QByteArray &key) const;

    QList<Line> m_lines;
    bool m_bom = false;  // a UTF-8 byte-order mark before the first line, kept as it was
};

} // namespace kpx
