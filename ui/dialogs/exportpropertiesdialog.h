// SPDX-License-Identifier: MIT
// File > Export Properties (frmExportProperties): the title, author and group a SAUCE record
// names, and whether the ANSi and PCBoard exports end with one. OK keeps them, Cancel and
// Escape leave everything as it was.
#pragma once

#include "core/console/sauce.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QLineEdit;

namespace kpx {

class Cues;

struct ExportProperties {
    console::SauceTags tags;
    bool sauce = false;   // a record on the ANSi and PCBoard exports
    friend bool operator==(const ExportProperties &, const ExportProperties &) = default;
};

class ExportPropertiesDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int HelpContext = 1310;

    explicit ExportPropertiesDialog(Cues &cues, QWidget *parent = nullptr);

    void setProperties(const ExportProperties &properties);
    ExportProperties properties() const;

    // Shows the dialog with `start` filled in: what OK leaves, nothing after Cancel.
    std::optional<ExportProperties> run(const ExportProperties &start);

private:
    Cues &m_cues;
    QLineEdit *m_title, *m_author, *m_group;
    QCheckBox *m_sauce;
};

} // namespace kpx
