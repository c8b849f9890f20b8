// SPDX-License-Identifier: MIT
// The help file "KPX-32.HLP": UTF-8 text holding HTML topics, each addressed by its context
// number.
//
//   ; Lines before the first topic are comments.
//   @topic 0 Contents
//   <p>HTML of the contents topic, with links such as <a href="#1000">the main window</a>.</p>
//   @topic 1000 The main window
//   <p>...</p>
//
// A line "@topic <number> <title>" starts a topic; every line up to the next such line is its
// HTML. Topic 0 is the contents; a link "#<number>" leads to another topic.
#pragma once

#include "core/report/error.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace kpx {

struct HelpTopic {
    int context = 0;
    QString title;
    QString html;
};

class HelpFile {
public:
    static HelpFile parse(const QByteArray &utf8);

    // The topic with this context number; nullptr when there is none.
    const HelpTopic *topic(int context) const;
    // Topic 0, or the first topic when the file has no topic 0; nullptr for an empty file.
    const HelpTopic *contents() const;
    const QList<HelpTopic> &topics() const { return m_topics; }

private:
    QList<HelpTopic> m_topics;
};

// A help file larger than this is not ours.
inline constexpr qint64 kMaxHelpFileSize = 8 * 1024 * 1024;

// Reads and parses the help file. On failure an ErrorKind::ReadHelp error whose reason is a
// sentence without its final full stop.
Result<HelpFile> load_help_file(const QString &path);

// The context number a link leads to ("#3000" gives 3000); nothing for other links.
std::optional<int> help_link_context(const QString &href);

} // namespace kpx
