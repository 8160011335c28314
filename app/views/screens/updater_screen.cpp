#include "views/screens/updater_screen.h"

#include "config/app_theme.h"
#include "config/config.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/user_setting.h"
#include "platform/launcher.h"
#include "root_zone.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QUrl>
#include <QVBoxLayout>

namespace kx {
namespace {

UpdaterScreen::System defaultSystem()
{
    UpdaterScreen::System s;
    s.openUrl = [](const QUrl &url) { return Launcher::instance().openUrl(url); };
    s.exitApp = [] { QCoreApplication::exit(0); };
    return s;
}

QPushButton *textButton(QWidget *parent, const QString &text, const char *name)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 8px 12px; font-weight: 500; }")
                         .arg(AppTheme::primary.name()));
    return b;
}

} // namespace

UpdaterScreen::System &UpdaterScreen::system()
{
    static System s = defaultSystem();
    return s;
}

void UpdaterScreen::resetSystem() { system() = defaultSystem(); }

UpdaterScreen::UpdaterScreen(QWidget *child, bool force, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_force(force)
    , m_stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("kxUpdaterScreen"));
    if (child) m_stack->addWidget(child);

    // The dialog stands alone in place of the app; nothing but its buttons
    // dismisses it.
    m_dialog = new QWidget(this);
    m_dialog->setObjectName(QStringLiteral("kxUpdaterDialog"));
    m_dialog->setAttribute(Qt::WA_StyledBackground, true);
    m_dialog->setStyleSheet(QStringLiteral("#kxUpdaterDialog { background: rgba(0, 0, 0, 138); }"
                                           "#kxUpdaterPanel { background: white; border-radius: 8px; }"));
    auto *outer = new QVBoxLayout(m_dialog);
    outer->setContentsMargins(40, 24, 40, 24);
    auto *panel = new QWidget(m_dialog);
    panel->setObjectName(QStringLiteral("kxUpdaterPanel"));
    panel->setAttribute(Qt::WA_StyledBackground, true);
    panel->setMinimumWidth(280);
    panel->setMaximumWidth(400);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(panel, 10);
    row->addStretch(1);
    outer->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);

    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(24, 24, 24, 8);
    auto *title = new QLabel(panel);
    title->setObjectName(QStringLiteral("kxUpdaterTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setText(KxLocalization::trans(this, QStringLiteral("Update Available")));
    QFont tf = title->font();
    tf.setPointSize(20);
    title->setFont(tf);
    const QColor primary = AppTheme::getThemeData(Data::userSettings()->theme).primaryColor;
    title->setStyleSheet(QStringLiteral("color: rgba(%1, %2, %3, %4);")
                             .arg(primary.red())
                             .arg(primary.green())
                             .arg(primary.blue())
                             .arg(primary.alpha()));
    column->addWidget(title);
    column->addSpacing(16);

    auto *text = new QLabel(panel);
    text->setObjectName(QStringLiteral("kxUpdaterText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setText(KxLocalization::trans(
        this, force ? QStringLiteral("kavendrix requires that you update to the latest version. You cannot use this "
                                     "app until it is updated.")
                    : QStringLiteral("kavendrix recommends that you update to the latest version.")));
    column->addWidget(text);
    column->addSpacing(16);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    if (force) {
        auto *close = textButton(panel, KxLocalization::trans(this, QStringLiteral("Close App")), "kxUpdaterClose");
        connect(close, &QPushButton::clicked, this, [] { RootZone::run([] { system().exitApp(); }); });
        buttons->addWidget(close);
    } else {
        auto *later = textButton(panel, KxLocalization::trans(this, QStringLiteral("No thanks")), "kxUpdaterNoThanks");
        connect(later, &QPushButton::clicked, this, [this] { hideDialog(); });
        buttons->addWidget(later);
    }
    auto *update = textButton(panel, KxLocalization::trans(this, QStringLiteral("Update")), "kxUpdaterUpdate");
    connect(update, &QPushButton::clicked, this, [this] { RootZone::run([this] { openStore(); }); });
    buttons->addWidget(update);
    column->addLayout(buttons);

    m_stack->addWidget(m_dialog);
    m_stack->setCurrentWidget(m_dialog);
}

QWidget *UpdaterScreen::takeChild()
{
    QWidget *child = m_child;
    if (child) {
        m_stack->removeWidget(child);
        child->setParent(nullptr);
    }
    m_child = nullptr;
    return child;
}

void UpdaterScreen::hideDialog()
{
    m_visible = false;
    if (m_child) m_stack->setCurrentWidget(m_child);
    m_dialog->hide();
}

void UpdaterScreen::openStore()
{
    const MessengerUpdateInfo info = MessengerUpdateInfo::fromJsonString(Config::appUpdateInfo);
    const QString chosen = Config::isDesktop() ? info.windowsStoreUrl : info.getStoreUrl();
    // Only a secure web address goes to the system's handler: the address
    // comes from the server and must not start anything else.
    const QUrl url(chosen, QUrl::StrictMode);
    const bool safe = url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
    if (!safe || !system().openUrl || !system().openUrl(url))
        throw KxException(QStringLiteral("Could not launch ") + chosen);
}

} // namespace kx
