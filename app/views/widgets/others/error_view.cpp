/*
 * Logs a failure and shows its text under an icon and a fixed title, centred in a scrolling page.
 */
#include "views/widgets/others/error_view.h"

#include "config/size_config.h"
#include "helpers/utils.h"
#include "platform/icon_font.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kx {

ErrorView::ErrorView(const QString &failure, QWidget *parent)
    : QScrollArea(parent)
    , m_failure(failure)
{
    setObjectName(QStringLiteral("kxErrorView"));
    Utils::logScreen(QStringLiteral("Error: ") + failure, 3);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget;
    // The body grows with the viewport but not below this height; in a smaller window the page
    // scrolls instead of squeezing the text.
    body->setMinimumHeight(SizeConfig::errorMinHeight);
    auto *v = new QVBoxLayout(body);
    v->addStretch(1);
    v->addWidget(new IconView(Icons::error_outline, SizeConfig::iconLarge, QColor(Qt::red), body), 0, Qt::AlignHCenter);
    // Red and sized by the style sheet.
    auto label = [&](const QString &text, const char *name) {
        auto *l = new QLabel(body);
        l->setObjectName(QString::fromLatin1(name));
        // The failure text may contain anything, so it is shown literally and never read as
        // markup.
        l->setTextFormat(Qt::PlainText);
        l->setText(text);
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignCenter);
        v->addWidget(l);
    };
    v->addSpacing(SizeConfig::gapLarge);
    label(QStringLiteral("Something is not right here..."), "kxErrorTitle");
    v->addSpacing(SizeConfig::gapWide);
    label(failure, "kxErrorText");
    // Matches the stretch at the top, which keeps the content vertically centred.
    v->addStretch(1);
    setWidget(body);
}

} // namespace kx
