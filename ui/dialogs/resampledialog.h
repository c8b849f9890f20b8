// frmDither: reduces the canvas to the 16 console colours with a dither method, brightness and
// contrast, previewing the result before it replaces the canvas.
#pragma once

#include <QDialog>
#include <QImage>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QRadioButton;
class QScrollBar;

namespace kpx {

struct AppState;
struct SettingsBinding;
class PreviewSurface;

class ResampleDialog : public QDialog {
    Q_OBJECT
public:
    // Created once for the run, hidden; placed at its fixed screen position.
    ResampleDialog(AppState &state, QWidget *parent = nullptr);

    enum class Origin {
        Menu,     // Edit > Resample: the undo snapshot is left alone
        Notice,   // the colour-reduction notice: the undo snapshot first takes the canvas
    };

    // The Resample command: makes the canvas's drawn image its base picture, previews it in the
    // dialog (modal) and, on OK, sets the canvas's base picture to the reduced picture and emits
    // resampled(). Returns true when the canvas changed. The caller refreshes the view.
    bool runResample(Origin origin);

    // Recomputes the "after" preview from the "before" one with the current settings.
    void ditherit();

    // The two previews (80 x 48; the "after" one is null until computed).
    QImage beforePicture() const { return m_before; }
    QImage afterPicture() const { return m_after; }
    // Used by runResample; public so that a caller can preview any picture.
    void setBeforePicture(const QImage &picture);

    int brightness() const;
    int contrast() const;
    // "Paired cells": the reduction keeps to what the 23-line exports can show.
    bool pairedCells() const;

    // The check box is remembered in the settings file.
    void bindSettings(SettingsBinding &binding);

    // Esc: as Cancel.
    void reject() override;

signals:
    // OK has put the reduced picture on the canvas: the main window hides its
    // colour-reduction notice (the colour check is not run again).
    void resampled();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void scrollChanged(QScrollBar *bar, QLabel *label);
    void methodClicked(int index);
    void resetDefaults();
    void ok();
    void cancel();
    void help();

    AppState &m_state;
    QImage m_before, m_after;
    QScrollBar *m_scrBright = nullptr;
    QScrollBar *m_scrContrast = nullptr;
    QLabel *m_lblBright = nullptr;
    QLabel *m_lblContrast = nullptr;
    QButtonGroup *m_methods = nullptr;
    QCheckBox *m_chkPaired = nullptr;
    PreviewSurface *m_picBefore = nullptr;
    PreviewSurface *m_picAfter = nullptr;
};

} // namespace kpx
