// SPDX-License-Identifier: MIT
// The About box (frmAbout): the program's logo and version, and a Continue button.
#pragma once

#include <QDialog>
#include <QPixmap>

class QLabel;

namespace kpx {

class Cues;

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    // `logo` is the 78 x 46 program logo; when null it comes from the resource
    // ":/assets/logo.png", or is drawn.
    explicit AboutDialog(Cues &cues, QWidget *parent = nullptr, const QPixmap &logo = {});

    // Help > About KPX...: sound effect 1, then the box, modal. The first showing centres the
    // box over its parent window and sets the version text; later ones reuse both.
    void showFromMenu();

    // "v" followed by the program's major, minor and revision numbers ("v1.0.0").
    static QString versionText();

private:
    void continueClicked();

    Cues &m_cues;
    QLabel *m_version = nullptr;
    bool m_placed = false;
};

} // namespace kpx
