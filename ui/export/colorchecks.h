// SPDX-License-Identifier: MIT
// The colour checks and the colour-reduction notice they drive. `check_colors` follows every
// picture the document receives from outside the tools (a file, the clipboard, the text tool,
// undo and redo) and runs from File > Check Image Colors; the paired check runs from
// File > Check Image Colors (paired pixel info).
//
//   ColorChecks checks(document, mainWindow);
//   connect(&checks, &ColorChecks::noticeVisibilityChanged, imgDitherNeeded, &QWidget::setVisible);
#pragma once

#include <QApplication>
#include <QObject>

class QWidget;

namespace kpx {

class Document;

class ColorChecks : public QObject {
    Q_OBJECT
public:
    // `parent` is the main window: the paired check's message opens over it.
    ColorChecks(Document &document, QWidget *parent);

    // Lets pending window events run, then shows the notice when an exported pixel is not a
    // console colour and hides it otherwise.
    void check_colors();
    // The scan of the paired exports, under a busy pointer: the notice when a pixel is not a
    // console colour, else the number of downgraded cells (when there are any) and no notice.
    void checkColorsPaired();

signals:
    void noticeVisibilityChanged(bool visible);   // imgDitherNeeded

private:
    Document &m_document;
    QWidget *m_parent;
};

// The busy pointer for the length of a command.
struct BusyPointer {
    bool active = true;
    BusyPointer() { QApplication::setOverrideCursor(Qt::BusyCursor); }
    BusyPointer(const BusyPointer &) = delete;
    BusyPointer &operator=(const BusyPointer &) = delete;
    void release()
    {
        if (active) QApplication::restoreOverrideCursor();
        active = false;
    }
    ~BusyPointer() { release(); }
};

} // namespace kpx
