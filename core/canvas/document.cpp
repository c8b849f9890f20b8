// SPDX-License-Identifier: MIT
#include "core/canvas/document.h"

namespace kpx {

namespace {

bool samePicture(const Canvas &a, const Canvas &b)
{
    return a.backgroundColor() == b.backgroundColor() && a.image() == b.image();
}

} // namespace

Document::Document(QObject *parent) : QObject(parent) {}

void Document::edit(const std::function<void(Canvas &)> &change)
{
    beginStep();
    change(m_canvas);
    endStep();
}

void Document::beginStep()
{
    if (m_open) return;
    m_open = true;
    m_stepStart = m_canvas;
}

void Document::endStep()
{
    if (!m_open) return;
    m_open = false;
    if (samePicture(m_stepStart, m_canvas)) return;
    m_undo.push_back({m_stepStart, m_state});
    if (int(m_undo.size()) > kHistoryLimit) m_undo.pop_front();
    m_redo.clear();
    m_stepStart = Canvas();
    setState(m_nextState++);
    emit changed();
    emit historyChanged();
}

bool Document::undo()
{
    endStep();
    if (m_undo.empty()) return false;
    m_redo.push_back({m_canvas, m_state});
    const Step step = m_undo.back();
    m_undo.pop_back();
    m_canvas = step.canvas;
    setState(step.state);
    emit changed();
    emit historyChanged();
    return true;
}

bool Document::redo()
{
    endStep();
    if (m_redo.empty()) return false;
    m_undo.push_back({m_canvas, m_state});
    const Step step = m_redo.back();
    m_redo.pop_back();
    m_canvas = step.canvas;
    setState(step.state);
    emit changed();
    emit historyChanged();
    return true;
}

QImage Document::undoPicture() const
{
    if (!m_undo.empty()) return m_undo.back().canvas.image();
    Canvas blank;
    blank.setBackgroundColor(m_canvas.backgroundColor());
    return blank.image();
}

void Document::setTitle(const QString &title)
{
    if (title == m_title) return;
    m_title = title;
    emit titleChanged(title);
}

void Document::markSaved()
{
    const bool was = isModified();
    m_savedState = m_state;
    if (was) emit modifiedChanged(false);
}

void Document::setState(quint64 state)
{
    const bool was = isModified();
    m_state = state;
    if (was != isModified()) emit modifiedChanged(isModified());
}

} // namespace kpx
