#include "views/screens/placeholder_screen.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kx {

PlaceholderScreen::PlaceholderScreen(QString routeName, QString screen, QVariant detail, QWidget *parent)
    : QWidget(parent)
    , m_routeName(std::move(routeName))
    , m_screen(std::move(screen))
    , m_detail(std::move(detail))
{
    setObjectName(QStringLiteral("kxPlaceholderScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#kxPlaceholderScreen { background: white; }"));
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    auto label = [&](const QString &text, int points, const char *name) {
        auto *l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        l->setTextFormat(Qt::PlainText);
        l->setText(text);
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(true);
        QFont f = l->font();
        f.setPointSize(points);
        l->setFont(f);
        layout->addWidget(l);
    };
    label(m_routeName, 20, "kxPlaceholderRoute");
    label(m_screen, 12, "kxPlaceholderScreenName");
    layout->addStretch(1);
}

} // namespace kx
