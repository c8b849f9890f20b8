// SPDX-License-Identifier: MIT
#include "ui/common/clicklabel.h"

#include <QMouseEvent>

namespace kpx {

// A left press runs onPress, then onClick, so onPress must not delete the label.
void ClickLabel::mousePressEvent(QMouseEvent *e)
{
    if (onPress) onPress(e->button());
    if (e->button() == Qt::LeftButton && onClick) onClick();
}

} // namespace kpx
