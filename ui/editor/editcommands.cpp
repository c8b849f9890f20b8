// SPDX-License-Identifier: MIT
#include "ui/editor/editcommands.h"

#include "core/canvas/document.h"
#include "ui/editor/editorhost.h"
#include "ui/editor/tools.h"
#include "ui/common/pictureload.h"
#include "core/imaging/fit.h"

#include <QClipboard>
#include <QMimeData>
#include <QPointer>
#include <QGuiApplication>
#include <QImage>

namespace kpx {

EditCommands::EditCommands(Document &document, EditorHost &host, ToolController &tools, QObject *parent)
    : QObject(parent), m_document(document), m_host(host), m_tools(tools)
{
}

void EditCommands::undo()
{
    m_document.undo();
}

void EditCommands::redo()
{
    m_document.redo();
}

namespace {
// What Copy last put on the clipboard: a paste of it takes the picture as it is.
QPointer<const QMimeData> g_copied;
} // namespace

void EditCommands::copy()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    const QImage selected = m_tools.selectedPicture();
    clipboard->setImage(selected.isNull() ? m_document.canvas().copy() : selected);
    g_copied = clipboard->mimeData();
}

void EditCommands::cut()
{
    if (!m_tools.hasSelection()) return;
    copy();
    m_tools.deleteSelection();
}

void EditCommands::paste()
{
    // Pasted data from other programs is decoded by the picture reader, like a file.
    const QClipboard *clipboard = QGuiApplication::clipboard();
    const QMimeData *data = clipboard->mimeData();
    pastePicture(load_mime_picture(nullptr, data, data && data == g_copied.data()).value());
}

void EditCommands::pastePicture(const QImage &picture)
{
    if (picture.isNull()) return;
    // Only the part that can show is kept, however large the picture.
    const QImage placed = fitToCanvas && fitToCanvas() ? fit_to_area(picture) : picture;
    m_tools.pastePiece(placed);
}

void EditCommands::deleteSelection()
{
    m_tools.deleteSelection();
}

void EditCommands::flipHorizontal()
{
    m_tools.flipSelection(true, false);
}

void EditCommands::flipVertical()
{
    m_tools.flipSelection(false, true);
}

void EditCommands::new_image()
{
    emit saveEnabledChanged(false);
    m_document.edit([](Canvas &c) { c.clearBasePicture(); });
    m_document.setFileName(QString());
    m_document.setFileTitle(QStringLiteral("UNTITLED"));
    m_document.setSauceTags({});
    m_document.setKeepsSauce(false);
    m_document.setTitle(QStringLiteral("KPX [Untitled]"));
    m_document.markSaved();
    m_host.setNoticeVisible(false);
}

} // namespace kpx
