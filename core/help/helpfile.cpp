// SPDX-License-Identifier: MIT
#include "core/help/helpfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

namespace kpx {

// Splits help text into numbered topics and finds them again by number. load_help_file bounds the
// read, passes the bytes to parse and turns a failed read or a text without topics into an Error.
// Lookups return pointers into the topic list, so they last no longer than the HelpFile they came
// from.
HelpFile HelpFile::parse(const QByteArray &utf8)
{
    HelpFile file;
    // At most nine digits are taken, so the largest number, 999999999, still fits an int and toInt
    // cannot overflow.
    static const QRegularExpression header(QStringLiteral("^@topic\\s+(\\d{1,9})\\s*(.*)$"));
    HelpTopic *current = nullptr;
    const QString text = QString::fromUtf8(utf8);
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QRegularExpressionMatch m = header.match(line);
        if (m.hasMatch()) {
            file.m_topics.append({m.captured(1).toInt(), m.captured(2).trimmed(), {}});
            // Taken again after each append, because growing the list may move its elements.
            current = &file.m_topics.last();
            continue;
        }
        // Null until the first header has been met, which is how leading lines are dropped.
        if (current) {
            current->html += line;
            current->html += QLatin1Char('\n');
        }
    }
    return file;
}

const HelpTopic *HelpFile::topic(int context) const
{
    // With duplicate numbers the earliest topic in the file wins.
    for (const HelpTopic &t : m_topics)
        if (t.context == context)
            return &t;
    return nullptr;
}

const HelpTopic *HelpFile::contents() const
{
    if (const HelpTopic *t = topic(0))
        return t;
    return m_topics.isEmpty() ? nullptr : &m_topics.first();
}

Result<HelpFile> load_help_file(const QString &path)
{
    const auto failed = [&path](const QString &reason) { return Error{ErrorKind::ReadHelp, path, reason}; };
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return failed(f.errorString());
    // Asking for one byte beyond the limit tells a file of exactly the limit from a larger one
    // without loading all of the latter.
    const QByteArray bytes = f.read(kMaxHelpFileSize + 1);
    if (f.error() != QFileDevice::NoError) return failed(f.errorString());
    if (bytes.size() > kMaxHelpFileSize) return failed(QStringLiteral("the file is too large to be a help file"));
    HelpFile file = HelpFile::parse(bytes);
    if (file.topics().isEmpty()) return failed(QStringLiteral("the file holds no help topics"));
    return file;
}

std::optional<int> help_link_context(const QString &href)
{
    static const QRegularExpression link(QStringLiteral("^#(\\d{1,9})$"));
    const QRegularExpressionMatch m = link.match(href);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toInt();
}

} // namespace kpx
