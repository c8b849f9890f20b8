#include "ui/editor/editcommands.h"

#include "ui/common/appstate.h"
#include "ui/editor/editorhost.h"
#include "core/imaging/fit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

namespace kpx {

EditCommands::EditCommands(AppState &state, EditorHost &host, QObject *parent)
    : QObject(parent), m_state(state), m_host(host)
{
}

void EditCommands::undo()
{
    m_state.cues.play_sound_cue(1);
    m_state.sample.setBasePicture(m_state.undo.basePicture());
    m_host.update_view();
    m_host.check_colors();
}

void EditCommands::copy()
{
    m_state.cues.play_sound_cue(1);
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setImage(m_state.sample.copy());
}

void EditCommands::paste()
{
    m_state.cues.play_sound_cue(1);
    pastePicture(QGuiApplication::clipboard()->image());
}

void EditCommands::pastePicture(const QImage &picture)
{
    if (picture.isNull()) return;
    // Only the part that can show is kept, however large the picture.
    m_state.sample.setBasePicture(fitToCanvas && fitToCanvas() ? fit_to_area(picture) : picture);
    m_host.update_view();
    m_host.check_colors();
}

void EditCommands::new_image()
{
    m_state.cues.play_voice_cue(7);
    emit saveEnabledChanged(false);
    m_state.sample.clearBasePicture();
    m_state.undo.clearBasePicture();
    m_host.update_view();
    m_state.currentFile.clear();
    m_state.fileTitle = QStringLiteral("UNTITLED");
    m_host.setCaption(QStringLiteral("KPX [Untitled]"));
    m_host.setNoticeVisible(false);
}

} // namespace kpx
