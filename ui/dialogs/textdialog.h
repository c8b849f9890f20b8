// SPDX-License-Identifier: MIT
// The text tool's dialog: one line of text with its font, size, weight, slant, colours and
// style, nudged pixel by pixel over a 1:1 preview of the canvas, then applied or cancelled.
// Created once at start-up and afterwards only shown and hidden, so its settings last the run.
#pragma once

#include <QDialog>

#include <optional>
#include <QImage>
#include <QStringList>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kpx {

class Cues;
class Form;

// The style options' captions, by TextStyle: 0 to 5 shown, 6 to 8 hidden.
inline constexpr int kTextStyleCount = 9;
inline constexpr const char *kStyleCaptions[kTextStyleCount] = {
    "Style 0 - Plain using left button color.",
    "Style 1 - Left button color shadowed by right button color.",
    "Style 2 - Left button color outlined by right button color. [4-way]",
    "Style 3 - Left button color outlined by right button color. [8-way]",
    "Style 4 - Standard Grey 3D Shaded.  (button color ignored.)",
    "Style 5 - 3D (left , shadowed by right, and highlighted by white.)",
    "Style 6 - White Inset of left button color.",
    "Style 7 - white Emboss of left button color.",
    "Style 8 - Reverse Inset",
};

class TextDialog : public QDialog {
    Q_OBJECT
public:
    TextDialog(Cues &cues, QWidget *parent = nullptr);

    // The TEXT tool: the dialog over `canvas` with the text at `origin` (the pressed cell) in
    // the two mouse-button colours. Gives the canvas with the text on Apply, nothing on Cancel.
    std::optional<QImage> run(const QImage &canvas, QPoint origin, QRgb left, QRgb right);
    // What run() does before showing the dialog.
    void start(const QImage &canvas, QPoint origin, QRgb left, QRgb right);
    // The outcome of the last run: the canvas with the text after Apply.
    const std::optional<QImage> &result() const { return m_result; }

    // The text origin, which the arrow buttons move (CellX, CellY).
    QPoint origin() const { return m_origin; }
    // The selected text style (TextStyle), 0 to 8; 0 when the dialog is created.
    int textStyle() const { return m_textStyle; }
    void setTextStyle(int style) { m_textStyle = style; }

    // The preview surface (80 x 48): the canvas with the styled text on it.
    const QImage &previewImage() const { return m_preview; }

    // Rebuilds the preview from the canvas with style `style` (which becomes TextStyle).
    // A style without a drawing rule shows "textStyle error!" and leaves the plain canvas.
    void draw_styled_text(int style);

    // The four settings kept across runs (TextStyle itself is textStyle()). Each setter
    // goes through its control, so the control's own handler redraws the preview; positions
    // outside the lists are ignored.
    int fontPosition() const;             // cboFont position, -1 when nothing is selected
    void setFontPosition(int position);
    int fontSizePosition() const;         // cboFontSize position: 0 = 4 pt ... 28 = 32 pt
    void setFontSizePosition(int position);
    QString text() const;                 // txtMSG
    void setText(const QString &text);

    // The programs the "Char Map" button tries, in order.
    static QStringList characterMapPrograms();

    QRadioButton *styleOption(int index) const;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void connectControls(const Form &form);
    void redraw();
    void refreshPreview();
    struct NudgeStep { int dy; bool limitY; int dx; bool limitX; };
    void nudge(NudgeStep step);
    void startCharacterMap();
    void apply();
    void cancel();

    Cues &m_cues;
    QImage m_canvas;   // the canvas the text goes on
    QImage m_preview;
    QPoint m_origin;
    QRgb m_left = qRgb(255, 255, 255), m_right = qRgb(255, 255, 255);
    int m_textStyle = 0;
    std::optional<QImage> m_result;

    QLineEdit *m_txtMSG = nullptr;
    QCheckBox *m_chkBold = nullptr;
    QCheckBox *m_chkItalic = nullptr;
    QCheckBox *m_chkButtonReverse = nullptr;
    QComboBox *m_cboFont = nullptr;
    QComboBox *m_cboFontSize = nullptr;
    QLabel *m_picSample = nullptr;
    QButtonGroup *m_styles = nullptr;
};

} // namespace kpx
