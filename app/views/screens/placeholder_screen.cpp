/*
 * Builds a framed page that shows two strings, a route name and a screen name, as centred labels
 * and keeps them with a detail value for later reading.
 */
#include "views/screens/placeholder_screen.h"

#include "config/app_theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kx {

PlaceholderScreen::PlaceholderScreen(QString routeName, QString screen, QVariant detail, QWidget *parent)
    : FramedScreen(parent)
    , m_routeName(std::move(routeName))
    , m_screen(std::move(screen))
    , m_detail(std::move(detail))
{
    setObjectName(QStringLiteral("kxPlaceholderScreen"));
    // Titled as the side menu names the route, when it does.
    FrameOptions options;
    // A label equal to the route itself is taken to mean that no name exists, and the title option
    // is then left untouched.
    const QString named = AppTheme::getNavigationLabel(m_routeName);
    if (named != m_routeName) options.title = named;
    setFrameOptions(std::move(options));
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    // Sized by the style sheet, by name.
    auto label = [&](const QString &text, const char *name) {
        auto *l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        // Plain text keeps Qt from interpreting markup-like characters in the strings as rich
        // text.
        l->setTextFormat(Qt::PlainText);
        l->setText(text);
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(true);
        layout->addWidget(l);
    };
    label(m_routeName, "kxPlaceholderRoute");
    label(m_screen, "kxPlaceholderScreenName");
    layout->addStretch(1);
}

} // namespace kx
