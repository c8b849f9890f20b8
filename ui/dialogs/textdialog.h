// The text tool's dialog: one line of text with its font, size, weight, slant, colours and
// style, nudged pixel by pixel over a 1:1 preview of the canvas, then applied or cancelled.
// Created once at start-up and afterwards only shown and hidden, so its settings last the run.
#pragma once

#include <QDialog>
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

struct AppState;

class TextDialog : public QDialog {
    Q_OBJECT
public:
    TextDialog(AppState &state, QWidget *parent = nullptr);

    // The text tool's part before showing the dialog: state.cellX/cellY = pressed cell,
    // state.dialogResult = 0, start(state.sample.copy()), then exec(). Afterwards
    // dialogResult 1 means the canvas holds the text (run the colour check), 0 nothing changed.
    void start(const QImage &canvasImage);

    // The preview surface (80 x 48): the canvas with the styled text on it.
    const QImage &previewImage() const { return m_preview; }

    // Rebuilds the preview from the canvas with style `style` (which becomes TextStyle).
    // A style without a drawing rule shows "textStyle error!" and leaves the plain canvas.
    void draw_styled_text(int style);

    // The four settings kept across runs (TextStyle itself is AppState::textStyle). Each setter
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

signals:
    // Apply put the preview on the canvas; the canvas view needs refreshing (update_view).
    void canvasChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void redraw();
    void refreshPreview();
    struct NudgeStep { int dy; bool limitY; int dx; bool limitX; };
    void nudge(NudgeStep step);
    void startCharacterMap();
    void apply();
    void cancel();

    AppState &m_state;
    QImage m_preview;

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
