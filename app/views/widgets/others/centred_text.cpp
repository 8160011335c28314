#include "views/widgets/others/centred_text.h"

#include <QLabel>

namespace kx {

QLabel *centredText(QWidget *parent, const QString &text, const char *name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    return l;
}

} // namespace kx
