// SPDX-License-Identifier: MIT
// SAUCE, the record the art scene's editors and viewers keep at the end of a console-screen
// file: after an end-of-file byte (1Ah), 128 bytes that name the work (title, author, group,
// date) and tell a viewer how to draw it (width, lines, font, iCE colours). Pure functions on
// bytes; the field layout is the table kSauceFields.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace kpx::console {

inline constexpr int kSauceSize = 128;
inline constexpr int kSauceCommentLineSize = 64;   // each line of the optional "COMNT" block
inline constexpr char kSauceEof = 0x1A;

// The fields of the record in file order: name, offset, size in bytes. Numbers are unsigned
// little-endian; the texts are code page 437, padded with blanks (TInfoS with zero bytes).
enum class SauceField { Id, Version, Title, Author, Group, Date, FileSize, DataType, FileType,
                        TInfo1, TInfo2, TInfo3, TInfo4, Comments, TFlags, TInfoS };
struct SauceFieldInfo {
    SauceField field;
    const char *name;
    int offset;
    int size;
};
inline constexpr std::array<SauceFieldInfo, 16> kSauceFields = {{
    {SauceField::Id, "ID", 0, 5},
    {SauceField::Version, "Version", 5, 2},
    {SauceField::Title, "Title", 7, 35},
    {SauceField::Author, "Author", 42, 20},
    {SauceField::Group, "Group", 62, 20},
    {SauceField::Date, "Date", 82, 8},
    {SauceField::FileSize, "FileSize", 90, 4},
    {SauceField::DataType, "DataType", 94, 1},
    {SauceField::FileType, "FileType", 95, 1},
    {SauceField::TInfo1, "TInfo1", 96, 2},
    {SauceField::TInfo2, "TInfo2", 98, 2},
    {SauceField::TInfo3, "TInfo3", 100, 2},
    {SauceField::TInfo4, "TInfo4", 102, 2},
    {SauceField::Comments, "Comments", 104, 1},
    {SauceField::TFlags, "TFlags", 105, 1},
    {SauceField::TInfoS, "TInfoS", 106, 22},
}};
constexpr const SauceFieldInfo &sauce_field(SauceField f) { return kSauceFields[std::size_t(f)]; }

// DataType 1 (character) file types, and the ANSi flags.
inline constexpr std::uint8_t kSauceCharacter = 1;
inline constexpr std::uint8_t kSauceAnsi = 1;
inline constexpr std::uint8_t kSaucePcBoard = 4;
inline constexpr std::uint8_t kSauceNonBlink = 0x01;        // bit 0: blink selects bright backgrounds (iCE)
inline constexpr std::uint8_t kSauceLetterSpacing8 = 0x02;  // bits 1-2 = 01: 8-pixel font
inline constexpr std::uint8_t kSauceSquarePixels = 0x10;    // bits 3-4 = 10: square pixels, no stretch

// What names the work; kept with a picture from the file it came from to its next export.
struct SauceTags {
    QString title;    // at most 35 characters are written
    QString author;   // 20
    QString group;    // 20
    friend bool operator==(const SauceTags &, const SauceTags &) = default;
};

struct SauceRecord {
    SauceTags tags;
    QDate date;                  // written CCYYMMDD; an invalid date as blanks
    std::uint32_t fileSize = 0;  // the file's size before the end-of-file byte
    std::uint8_t dataType = kSauceCharacter;
    std::uint8_t fileType = kSauceAnsi;
    std::uint16_t tinfo[4] = {};
    std::uint8_t comments = 0;
    std::uint8_t flags = 0;
    QByteArray fontName;         // TInfoS, at most 22 bytes
};

// The 128 bytes of the record.
QByteArray sauce_bytes(const SauceRecord &record);
// `content` as a file with the record: content, 1Ah, the record (FileSize set to the content's
// size).
QByteArray with_sauce(const QByteArray &content, SauceRecord record);

// The record at the end of a file, when its last 128 bytes start with "SAUCE00".
std::optional<SauceRecord> read_sauce(QByteArrayView file);
// The part of a file a viewer draws: without the record, its comment block and the 1Ah byte
// before them. A file without a record is returned whole.
QByteArrayView sauce_content(QByteArrayView file);

// A SAUCE text as written: code page 437, characters that page does not have as '?'.
QByteArray sauce_text(const QString &text);

// The record at the end of the file at `path`: only its last bytes are read, and only from a
// regular file. Nothing when there is none or the file cannot be read.
std::optional<SauceRecord> read_sauce_file(const QString &path);

// The date an export made now carries: today, or the day of SOURCE_DATE_EPOCH (seconds since
// 1970, UTC) when that is set, for files that come out the same on every run.
QDate sauce_date_today();

} // namespace kpx::console
