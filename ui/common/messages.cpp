#include "ui/common/messages.h"

#include <QMessageBox>
#include <QPushButton>

namespace kpx {

void show_message(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(kAppTitle), text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("kpxMessage"));
    box.exec();
}

UnsavedChoice ask_unsaved_changes(QWidget *parent, const QString &fileTitle)
{
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kAppTitle),
                    QStringLiteral("The picture %1 has changes that are not saved. Save them first?").arg(fileTitle),
                    QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("kpxUnsaved"));
    QPushButton *save = box.addButton(QStringLiteral("&Save As..."), QMessageBox::AcceptRole);
    QPushButton *discard = box.addButton(QMessageBox::Discard);
    QPushButton *cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == save) return UnsavedChoice::SaveAs;
    if (box.clickedButton() == discard) return UnsavedChoice::Discard;
    return UnsavedChoice::Cancel;
}

} // namespace kpx
