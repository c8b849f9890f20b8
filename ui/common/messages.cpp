#include "ui/common/messages.h"

#include <QMessageBox>

namespace kpx {

void show_message(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(kAppTitle), text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("kpxMessage"));
    box.exec();
}

} // namespace kpx
