// SPDX-License-Identifier: MIT
#include "ui/export/colorchecks.h"

#include "core/canvas/document.h"
#include "core/export/colorcheck.h"
#include "core/report/messages.h"
#include "ui/common/messages.h"

namespace kpx {

// Scans the document's canvas for pixels that are not console colours and reports through
// noticeVisibilityChanged, on each Document::received and on request.
ColorChecks::ColorChecks(Document &document, QWidget *parent)
    : QObject(parent), m_document(document), m_parent(parent)
{
    connect(&m_document, &Document::received, this, &ColorChecks::check_colors);
}

void ColorChecks::check_colors()
{
    QCoreApplication::processEvents();
    emit noticeVisibilityChanged(first_invalid_pixel(m_document.canvas()).has_value());
}

void ColorChecks::checkColorsPaired()
{
    BusyPointer busy;
    const PairedCheck result = paired_downgrade_check(m_document.canvas());
    if (result.invalidAt) {
        emit noticeVisibilityChanged(true);
        return;
    }
    // Restores the pointer before the message waits for the user. The destructor then does nothing
    // more; on the early return above it is what restores the pointer.
    busy.release();
    if (result.downgrades > 0)
        show_message(m_parent, downgrade_warning(result.downgrades, DowngradeWarning::PairedCheck));
    emit noticeVisibilityChanged(false);
}

} // namespace kpx
