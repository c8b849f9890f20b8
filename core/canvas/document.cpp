// SPDX-License-Identifier: MIT
#include "core/canvas/document.h"

#include <utility>

namespace kpx {

namespace {

// Base picture and pen width are left out of the comparison, so a step that only calls
// makeDrawnImageBase() is not recorded.
bool samePicture(const Canvas &a, const Canvas &b)
{
    return a.backgroundColor() == b.backgroundColor() && a.image() == b.image();
}

} // namespace

Document::Document(QObject *parent) : QObject(parent) {}

void Document::edit(const std::function<void(Canvas &)> &change)
{
    beginStep();
    if (change) change(m_canvas);
    // Inside an already open step, an earlier draw() may have set this; clearing it makes
    // endStep() announce the change just made.
    m_shown = false;
    endStep();
}

void Document::receive(const std::function<void(Canvas &)> &change)
{
    edit(change);
    emit received();
}

void Document::beginStep()
{
    // A second call keeps the first snapshot, so undo returns to where the step really began.
    if (m_open) return;
    m_open = true;
    m_shown = false;
    m_stepStart = m_canvas;
}

void Document::draw(const std::function<void(Canvas &)> &change)
{
    if (!m_open) {
        edit(change);
        return;
    }
    change(m_canvas);
    m_shown = true;
    emit changed();
}

void Document::endStep()
{
    if (!m_open) return;
    m_open = false;
    const bool shown = std::exchange(m_shown, false);
    // Returning here also keeps the redo steps and the state number.
    if (samePicture(m_stepStart, m_canvas)) return;
    m_undo.push_back({m_stepStart, m_state});
    if (int(m_undo.size()) > kHistoryLimit) m_undo.pop_front();
    m_redo.clear();
    m_stepStart = Canvas();
    // Numbers are never reused: save at state 1, undo to 0, edit again and the picture becomes 2,
    // so it still counts as modified.
    setState(m_nextState++);
    if (!shown) emit changed();
    emit historyChanged();
}

void Document::endReceivedStep()
{
    if (!m_open) return;
    endStep();
    emit received();
}

bool Document::undo()
{
    // A drag still in progress is recorded first, then undone, and can be redone.
    endStep();
    const bool went = step(m_undo, m_redo);
    emit received();
    return went;
}

bool Document::redo()
{
    // If the open step changed the picture, closing it clears m_redo and there is nothing left to
    // redo.
    endStep();
    const bool went = step(m_redo, m_undo);
    emit received();
    return went;
}

// Goes to the last step of `from`, keeping the picture as it is now on `to`.
bool Document::step(std::deque<Step> &from, std::deque<Step> &to)
{
    if (from.empty()) return false;
    to.push_back({m_canvas, m_state});
    // Copied because pop_back() destroys the element.
    const Step last = from.back();
    from.pop_back();
    m_canvas = last.canvas;
    setState(last.state);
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
    // Taken before m_state changes, so the signal fires only when the answer flips.
    const bool was = isModified();
    m_state = state;
    if (was != isModified()) emit modifiedChanged(isModified());
}

} // namespace kpx
