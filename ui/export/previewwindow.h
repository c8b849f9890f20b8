// SPDX-License-Identifier: MIT
// The Console Preview frmPreview: a written console-screen file (.ANS, .PCB, .BAS) drawn from
// its bytes as a VGA text screen shows it, so what it shows is what the file holds, paired-cell
// downgrades included. Zoom 1x to 4x; Escape closes it; F1 opens its help topic.
#pragma once

#include "core/report/error.h"
#include "core/console/consolescreen.h"
#include "core/console/sauce.h"

#include <optional>

#include <QWidget>

class QComboBox;
class QLabel;
class QScrollArea;

namespace kpx {

class Canvas;

class PreviewWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int HelpContext = 4000;
    // The largest picture shown; a long file gets less zoom (a 46-line file has 4x).
    static constexpr qint64 kMaxPicturePixels = 24 * 1024 * 1024;

    explicit PreviewWindow(QWidget *parent = nullptr);

    // Reads and shows the file; an ErrorKind::ShowScreen error when it cannot be shown.
    Status openFile(const QString &path);
    // Counts the cells that do not show the colours of `canvas`, the canvas the file was just
    // written from: the downgraded cells. Without it the count is not known.
    void compareWith(const Canvas &canvas, bool paired);

    int zoom() const { return m_zoom; }
    void setZoom(int zoom);   // 1 to 4

    const console::Screen &consoleScreen() const { return m_screen; }
    QString file() const { return m_path; }
    // The readout under the screen: size, lines, downgraded cells; the title, author and group
    // of a SAUCE record.
    QString info() const;
    // The height of a cell at 1x: 8 when the file's SAUCE record names the 50-line text
    // mode's font, else 16.
    int cellHeight() const;
    // The file's SAUCE record, when it has one.
    const std::optional<console::SauceRecord> &sauce() const { return m_sauce; }

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void showScreen();
    void showInfo();

    console::Screen m_screen;
    QString m_path;
    qint64 m_size = 0;
    int m_downgrades = -1;   // -1: not known
    std::optional<console::SauceRecord> m_sauce;
    int m_zoom = 1;
    QScrollArea *m_scroll;
    QLabel *m_picture;
    QComboBox *m_zoomBox;
    QLabel *m_info;
};

} // namespace kpx
