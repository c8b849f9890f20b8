#include "ui/common/messages.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTextBoundaryFinder>

namespace kpx {

QString breakable_text(const QString &text, int longest)
{
    QString out;
    out.reserve(text.size() + text.size() / longest);
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    qsizetype last = 0;   // where the text could last be broken
    for (qsizetype i = 0; i < text.size(); ++i) {
        lines.setPosition(i);
        if (lines.isAtBoundary()) last = i;
        if (i - last >= longest && !text.at(i).isLowSurrogate()) {
            out += QChar(0x200B);
            last = i;
        }
        out += text.at(i);
    }
    return out;
}

void show_message(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(kAppTitle), breakable_text(text), QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("kpxMessage"));
    box.exec();
}

UnsavedChoice ask_unsaved_changes(QWidget *parent, const QString &fileTitle)
{
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kAppTitle),
                    breakable_text(QStringLiteral("The picture %1 has changes that are not saved. Save them first?").arg(fileTitle)),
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
