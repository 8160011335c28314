#include "views/widgets/others/error_view.h"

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
    body->setMinimumHeight(500);
    auto *v = new QVBoxLayout(body);
    v->addStretch(1);
    const QColor red(Qt::red);
    v->addWidget(new IconView(Icons::error_outline, 48, red, body), 0, Qt::AlignHCenter);
    auto label = [&](const QString &text, int points, const char *name) {
        auto *l = new QLabel(body);
        l->setObjectName(QString::fromLatin1(name));
        l->setTextFormat(Qt::PlainText);
        l->setText(text);
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignCenter);
        QFont f = l->font();
        f.setPointSize(points);
        l->setFont(f);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, red);
        l->setPalette(p);
        v->addWidget(l);
    };
    label(QStringLiteral("Something is not right here..."), 16, "kxErrorTitle");
    label(failure, 14, "kxErrorText");
    v->addStretch(1);
    setWidget(body);
}

} // namespace kx
