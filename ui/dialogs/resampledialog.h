// SPDX-License-Identifier: MIT
// frmDither: reduces the canvas to the 16 console colours with a dither method, brightness and
// contrast, previewing the result before it replaces the canvas.
#pragma once

#include <QDialog>

#include <optional>
#include <QImage>
#include <tuple>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QRadioButton;
class QScrollBar;

namespace kpx {

class Cues;
struct SettingsBinding;
class PreviewSurface;

class ResampleDialog : public QDialog {
    Q_OBJECT
public:
    // Created once for the run, hidden; placed at its fixed screen position.
    ResampleDialog(Cues &cues, QWidget *parent = nullptr);

    // Previews the reduction of `picture` (the canvas's drawn image) in the dialog (modal);
    // gives the reduced picture on OK, nothing on Cancel.
    std::optional<QImage> run(const QImage &picture);

    // The dither method chosen last (DitherType), 0 to 7.
    int ditherType() const { return m_ditherType; }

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

    // Screen pixels per picture pixel of the previews at the dialog's present size.
    int previewScale() const;

    // The method, brightness, contrast and "Paired cells" are remembered in the settings file.
    void bindSettings(SettingsBinding &binding);

    // Esc: as Cancel.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void scrollChanged(QScrollBar *bar, QLabel *label);
    void methodClicked(int index);
    void resetDefaults();
    void ok();
    void cancel();
    void help();

    Cues &m_cues;
    int m_ditherType = 0;
    bool m_accepted = false;
    QImage m_before, m_after;
    QScrollBar *m_scrBright = nullptr;
    QScrollBar *m_scrContrast = nullptr;
    QLabel *m_lblBright = nullptr;
    QLabel *m_lblContrast = nullptr;
    QButtonGroup *m_methods = nullptr;
    QCheckBox *m_chkPaired = nullptr;
    PreviewSurface *m_picBefore = nullptr;
    PreviewSurface *m_picAfter = nullptr;
    // The controls that follow the dialog's size, with their places at the smallest size.
    std::vector<std::tuple<size_t, QWidget *, QRect>> m_followers;   // by row of the table
};

} // namespace kpx
