// SPDX-License-Identifier: MIT
// The background colour dialog (frmFCSelect): 16 swatches of the console colours; a click sets
// the background of the canvas, one step of its history. OK hides it; closing it with the
// window's close button destroys it.
#pragma once

#include "ui/common/clicklabel.h"

#include <QDialog>
#include <QLabel>
#include <QRgb>

class QPushButton;

namespace kpx {

class Cues;
class Document;

// One swatch of the control array lblFC (objectName "lblFC", property "index").
class ColorSwatch : public ClickLabel {
    Q_OBJECT
public:
    ColorSwatch(int index, int consoleColor, QWidget *parent);
    int index() const { return m_index; }
    QRgb color() const { return m_color; }
signals:
    void clicked(QRgb color);
private:
    int m_index;
    QRgb m_color;
};

class BackgroundDialog : public QDialog {
    Q_OBJECT
public:
    BackgroundDialog(Cues &cues, Document &document, QWidget *parent);

    // The swatch lblFC(index): 0 to 8 and 40 to 47; nullptr for any other index.
    ColorSwatch *swatch(int index) const;
    // What a click on a swatch of colour `color` does.
    void applyColor(QRgb color);

signals:
    // The canvas now has the background `color` (one step of the document's history).
    void backgroundChanged(QRgb color);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    Cues &m_cues;
    Document &m_document;
    QList<ColorSwatch *> m_swatches;
    QPushButton *m_ok = nullptr;   // cmdExit
};

} // namespace kpx
