// SPDX-License-Identifier: MIT
// The picture being edited as a document: the canvas, its undo history, the file it came from
// or went to, the window title and whether it has changed since it was last written.
//
// Every change of the picture goes through the document, and whatever shows the picture
// follows its signals: changed() for the views, historyChanged() for the picture Undo returns
// to, received() for the colour check, titleChanged() for the window's caption. Each change
// emits each of them once.
//
// Every completed change is one step of the history. A command that changes the canvas at once
// wraps the change in edit(), or in receive() when the picture comes from outside the drawing
// tools (a file, the clipboard, the text tool). A change that takes several events (a drag of
// the mouse) opens the step with beginStep(), draws with draw() as it goes, each draw shown at
// once, and closes it with endStep(). A step that leaves the picture as it was is not recorded.
//
//   doc.receive([&](Canvas &c) { c.setBasePicture(picture); });
//   doc.undo();   // the picture before the paste
//   doc.redo();   // the pasted picture again
#pragma once

#include "core/canvas/canvas.h"
#include "core/console/sauce.h"

#include <QObject>
#include <QString>

#include <deque>
#include <functional>

namespace kpx {

class Document : public QObject {
    Q_OBJECT
public:
    // How many steps Undo can go back; older ones are forgotten.
    static constexpr int kHistoryLimit = 100;

    explicit Document(QObject *parent = nullptr);

    const Canvas &canvas() const { return m_canvas; }
    // The canvas itself, for settings that are not the picture (the pen width). A change of the
    // picture made here is seen when the open step it is part of closes, outside a step never.
    Canvas &canvas() { return m_canvas; }

    // One change as one step; emits changed() when the picture changed.
    void edit(const std::function<void(Canvas &)> &change);
    // A picture from outside the drawing tools: one step as edit(), then received(), also when
    // the picture came out the same (a cancelled open, whose canvas is checked again). An empty
    // change keeps the picture.
    void receive(const std::function<void(Canvas &)> &change);
    void beginStep();
    // Part of the open step (a stroke of the mouse), shown at once with changed(); endStep()
    // records it without announcing it again. Without an open step, as edit().
    void draw(const std::function<void(Canvas &)> &change);
    void endStep();
    // Closes the open step as receive() closes its change: the picture came from outside the
    // drawing tools (a pasted piece placed over several events), so received() follows.
    void endReceivedStep();
    bool stepOpen() const { return m_open; }

    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }
    int undoCount() const { return int(m_undo.size()); }
    // Undo gives the canvas of the step before; Redo takes back an Undo. Without a step to go
    // to they change nothing and return false. Either way the canvas counts as received from
    // the history: received() follows.
    bool undo();
    bool redo();
    // The picture the next Undo returns to; the canvas's background alone when there is none.
    QImage undoPicture() const;

    // The full path of the file last opened, saved or exported (CurrentFile); empty after New.
    QString fileName() const { return m_fileName; }
    void setFileName(const QString &name) { m_fileName = name; }
    // The name the save dialog proposes, without extension (FileTitle); "UNTITLED" after New.
    QString fileTitle() const { return m_fileTitle; }
    void setFileTitle(const QString &title) { m_fileTitle = title; }
    // The main window's caption.
    QString title() const { return m_title; }
    void setTitle(const QString &title);

    // The title, author and group the picture's exports name in a SAUCE record: those of the
    // record of the console screen it was opened from, or those given in Export Properties;
    // none after New or the open of a picture without a record.
    const console::SauceTags &sauceTags() const { return m_sauceTags; }
    void setSauceTags(const console::SauceTags &tags) { m_sauceTags = tags; }
    // The picture came from a console screen with a record: its exports keep one.
    bool keepsSauce() const { return m_keepsSauce; }
    void setKeepsSauce(bool keeps) { m_keepsSauce = keeps; }

    // True when the picture differs from the one last opened, saved (Save As) or started new;
    // undoing back to that picture makes it false again. An export does not count as a save:
    // the exports cannot always be read back as the same picture.
    bool isModified() const { return m_state != m_savedState; }
    // The picture as it is now has been saved (or freshly opened or started).
    void markSaved();

signals:
    // The canvas changed: the views take a fresh copy. Once for each step, undo, redo and draw().
    void changed();
    // A step was added, undone or redone (the "Undo To:" thumbnail follows it).
    void historyChanged();
    // The canvas was given a picture from outside the drawing tools (receive(), undo, redo):
    // the colour check follows.
    void received();
    void titleChanged(const QString &title);
    void modifiedChanged(bool modified);

private:
    struct Step {
        Canvas canvas;
        quint64 state;
    };
    void setState(quint64 state);
    bool step(std::deque<Step> &from, std::deque<Step> &to);

    Canvas m_canvas;
    std::deque<Step> m_undo;   // oldest first
    std::deque<Step> m_redo;   // next redo last
    Canvas m_stepStart;
    bool m_open = false;
    bool m_shown = false;       // the open step's last change was announced by draw()
    quint64 m_state = 0;        // names the picture as it is now
    quint64 m_savedState = 0;
    quint64 m_nextState = 1;
    QString m_fileName;
    QString m_fileTitle = QStringLiteral("UNTITLED");
    QString m_title;
    console::SauceTags m_sauceTags;
    bool m_keepsSauce = false;
};

} // namespace kpx
