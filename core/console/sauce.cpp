// SPDX-License-Identifier: MIT
#include "core/console/sauce.h"

#include "core/console/consoletables.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kpx::console {

namespace {

// Converts between a SauceRecord and the fixed block of bytes at the end of a file. Writing runs
// from with_sauce through sauce_bytes, which places the fields with put_text and put_number;
// reading runs from read_sauce_file or sauce_content through read_sauce, which decodes them,
// mainly with text_of and number. Both directions locate a field through sauce_field, so a changed
// offset or size there moves the writer and the reader together.
constexpr char kSauceId[] = "SAUCE00";
constexpr char kCommentId[] = "COMNT";

char *at(QByteArray &record, SauceField f) { return record.data() + sauce_field(f).offset; }

void put_number(QByteArray &record, SauceField f, std::uint32_t value)
{
    char *p = at(record, f);
    // Lowest byte first: 0x0150 in a two-byte field becomes 50 01. Bits that do not fit the field
    // are dropped.
    for (int i = 0; i < sauce_field(f).size; ++i) p[i] = char((value >> (8 * i)) & 0xFF);
}

std::uint32_t number(QByteArrayView record, SauceField f)
{
    std::uint32_t value = 0;
    // Starts at the highest byte, so 50 01 reads back as 0x0150. The cast keeps a byte of 0x80 or
    // more from being sign-extended into the bits above it.
    for (int i = sauce_field(f).size - 1; i >= 0; --i)
        value = (value << 8) | std::uint8_t(record[sauce_field(f).offset + i]);
    return value;
}

// Left-aligned in the field, the rest `pad`.
void put_text(QByteArray &record, SauceField f, const QByteArray &text, char pad)
{
    const int size = sauce_field(f).size;
    // A longer text is cut to the field, and one that fills it gets no padding or terminator.
    const int n = std::min<int>(size, int(text.size()));
    std::copy_n(text.constData(), n, at(record, f));
    std::fill_n(at(record, f) + n, size - n, pad);
}

QByteArrayView field(QByteArrayView record, SauceField f)
{
    return record.sliced(sauce_field(f).offset, sauce_field(f).size);
}

// A blank- or zero-padded field as text.
QString text_of(QByteArrayView bytes)
{
    while (!bytes.isEmpty() && (bytes.back() == ' ' || bytes.back() == '\0')) bytes.chop(1);
    QString s;
    s.reserve(bytes.size());
    for (char c : bytes) s += QChar(kCp437[std::uint8_t(c)]);
    return s;
}

} // namespace

QByteArray sauce_text(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u >= 0x20 && u < 0x7F) {
            out += char(u);
            continue;
        }
        // Only the upper half is searched, and the distance from the table's start is the byte
        // itself: é is found at 0x82. Each UTF-16 unit gives exactly one byte, so put_text can cut
        // the result anywhere without splitting a character.
        const auto found = std::find(kCp437.begin() + 0x80, kCp437.end(), u);
        out += found == kCp437.end() ? '?' : char(found - kCp437.begin());
    }
    return out;
}

QByteArray sauce_bytes(const SauceRecord &r)
{
    QByteArray record(kSauceSize, '\0');
    put_text(record, SauceField::Id, "SAUCE", ' ');
    put_text(record, SauceField::Version, "00", ' ');
    put_text(record, SauceField::Title, sauce_text(r.tags.title), ' ');
    put_text(record, SauceField::Author, sauce_text(r.tags.author), ' ');
    put_text(record, SauceField::Group, sauce_text(r.tags.group), ' ');
    put_text(record, SauceField::Date, r.date.isValid() ? r.date.toString(QStringLiteral("yyyyMMdd")).toLatin1() : QByteArray(),
             ' ');
    put_number(record, SauceField::FileSize, r.fileSize);
    put_number(record, SauceField::DataType, r.dataType);
    put_number(record, SauceField::FileType, r.fileType);
    put_number(record, SauceField::TInfo1, r.tinfo[0]);
    put_number(record, SauceField::TInfo2, r.tinfo[1]);
    put_number(record, SauceField::TInfo3, r.tinfo[2]);
    put_number(record, SauceField::TInfo4, r.tinfo[3]);
    put_number(record, SauceField::Comments, r.comments);
    put_number(record, SauceField::TFlags, r.flags);
    put_text(record, SauceField::TInfoS, r.fontName, '\0');
    return record;
}

QByteArray with_sauce(const QByteArray &content, SauceRecord record)
{
    record.fileSize = std::uint32_t(content.size());
    // A count left over from a record that was read would announce a block that this file does not
    // have.
    record.comments = 0;   // no comment block is written
    return content + kSauceEof + sauce_bytes(record);
}

std::optional<SauceRecord> read_sauce(QByteArrayView file)
{
    // Must come first, since last() needs at least that many bytes.
    if (file.size() < kSauceSize) return std::nullopt;
    const QByteArrayView record = file.last(kSauceSize);
    if (!record.startsWith(QByteArrayView(kSauceId))) return std::nullopt;
    SauceRecord r;
    r.tags = {text_of(field(record, SauceField::Title)), text_of(field(record, SauceField::Author)),
              text_of(field(record, SauceField::Group))};
    // Blanks or a malformed date give an invalid QDate, which sauce_bytes writes as blanks again.
    r.date = QDate::fromString(QString::fromLatin1(field(record, SauceField::Date)), QStringLiteral("yyyyMMdd"));
    r.fileSize = number(record, SauceField::FileSize);
    r.dataType = std::uint8_t(number(record, SauceField::DataType));
    r.fileType = std::uint8_t(number(record, SauceField::FileType));
    r.tinfo[0] = std::uint16_t(number(record, SauceField::TInfo1));
    r.tinfo[1] = std::uint16_t(number(record, SauceField::TInfo2));
    r.tinfo[2] = std::uint16_t(number(record, SauceField::TInfo3));
    r.tinfo[3] = std::uint16_t(number(record, SauceField::TInfo4));
    r.comments = std::uint8_t(number(record, SauceField::Comments));
    r.flags = std::uint8_t(number(record, SauceField::TFlags));
    QByteArrayView font = field(record, SauceField::TInfoS);
    // The name ends at its first zero byte, or fills all 22 bytes when there is none; what follows
    // a zero is ignored.
    if (const qsizetype end = font.indexOf('\0'); end >= 0) font.truncate(end);
    r.fontName = font.toByteArray();
    return r;
}

QByteArrayView sauce_content(QByteArrayView file)
{
    const std::optional<SauceRecord> record = read_sauce(file);
    if (!record) return file;
    qsizetype end = file.size() - kSauceSize;
    // The comment block is only taken off where its "COMNT" stands.
    const qsizetype comments = 5 + qsizetype(kSauceCommentLineSize) * record->comments;
    // Two comment lines make a block of 5 + 2 * 64 = 133 bytes. The size test keeps the slice from
    // starting before the file when the count claims more than is there.
    if (record->comments > 0 && end >= comments && file.sliced(end - comments).startsWith(QByteArrayView(kCommentId)))
        end -= comments;
    // Only one such byte is removed; an earlier one stays in the content.
    if (end > 0 && file[end - 1] == kSauceEof) --end;
    return file.first(end);
}

std::optional<SauceRecord> read_sauce_file(const QString &path)
{
    // Without waiting: a FIFO or a device under the name cannot hold up the caller.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    QByteArray tail(kSauceSize, '\0');
    // The order matters: st is only read once fstat has filled it, and the size test keeps the
    // pread offset from being negative. Checking the open descriptor means the file examined is
    // the one read. A short read counts as no record.
    const bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= kSauceSize
                      && ::pread(fd, tail.data(), kSauceSize, st.st_size - kSauceSize) == kSauceSize;
    ::close(fd);
    return read ? read_sauce(tail) : std::nullopt;
}

QDate sauce_date_today()
{
    bool ok = false;
    const qint64 epoch = qEnvironmentVariable("SOURCE_DATE_EPOCH").toLongLong(&ok);
    // ok stays false when the variable is unset or no number, and the local date is used instead.
    // 86400 gives 1970-01-02 in any time zone.
    if (ok && epoch >= 0) return QDateTime::fromSecsSinceEpoch(epoch, Qt::UTC).date();
    return QDate::currentDate();
}

} // namespace kpx::console
