/*
 * Puts an update dialog in place of a covered page by stacking both and making the dialog current.
 * The force flag, fixed at construction, decides the wording and what the dismiss button does: ask
 * for the app to be closed, or uncover the page. The update button reads the update information
 * and passes an https address to the system launcher, or throws. The covered page belongs to this
 * screen until takeChild() hands it over.
 */
#include "views/screens/updater_screen.h"

#include "config/config.h"
#include "config/size_config.h"
#include "locale/kx_localization.h"
#include "platform/json.h"
#include "platform/launcher.h"
#include "registry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QUrl>
#include <QVBoxLayout>

namespace kx {
namespace {

QPushButton *textButton(QWidget *parent, const char *name)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    // A dynamic property, which style sheets can select on.
    b->setProperty("kxStyle", QStringLiteral("text"));
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

UpdaterScreen::UpdaterScreen(QWidget *child, bool force, QWidget *parent)
    : Screen(parent)
    , m_child(child)
    , m_force(force)
    , m_stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("kxUpdaterScreen"));
    // Adding the page to the layout makes this screen its parent. A null child is allowed; the
    // stack then holds the dialog alone.
    if (child) m_stack->addWidget(child);

    // The dialog stands alone in place of the app; nothing but its buttons
    // dismisses it.
    m_dialog = new QWidget(this);
    m_dialog->setObjectName(QStringLiteral("kxUpdaterDialog"));
    // Lets a plain QWidget paint the background that its style sheet gives it.
    m_dialog->setAttribute(Qt::WA_StyledBackground, true);
    auto *outer = new QVBoxLayout(m_dialog);
    outer->setContentsMargins(SizeConfig::gapDialog, SizeConfig::gapWide, SizeConfig::gapDialog, SizeConfig::gapWide);
    auto *panel = new QWidget(m_dialog);
    panel->setObjectName(QStringLiteral("kxUpdaterPanel"));
    panel->setAttribute(Qt::WA_StyledBackground, true);
    panel->setMinimumWidth(SizeConfig::dialogMinWidth);
    panel->setMaximumWidth(SizeConfig::dialogMaxWidth);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    // Stretches of 1, 10 and 1 give the panel about ten twelfths of the row, so roughly 500 of 600
    // pixels, as long as that lies between its minimum and maximum width.
    row->addWidget(panel, 10);
    row->addStretch(1);
    outer->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);

    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(SizeConfig::gapWide, SizeConfig::gapWide, SizeConfig::gapWide, SizeConfig::gapSmall);
    m_title = new QLabel(panel);
    m_title->setObjectName(QStringLiteral("kxUpdaterTitle"));
    m_title->setTextFormat(Qt::PlainText);
    column->addWidget(m_title);
    column->addSpacing(SizeConfig::gapLarge);

    m_text = new QLabel(panel);
    m_text->setObjectName(QStringLiteral("kxUpdaterText"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    column->addWidget(m_text);
    column->addSpacing(SizeConfig::gapLarge);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_dismiss = textButton(panel, force ? "kxUpdaterClose" : "kxUpdaterNoThanks");
    // In the forced case the screen stays as it is and only emits the signal; ending the app is
    // left to whoever is connected.
    if (force)
        connect(m_dismiss, &QPushButton::clicked, this, &UpdaterScreen::closeAppRequested);
    else
        connect(m_dismiss, &QPushButton::clicked, this, [this] { hideDialog(); });
    buttons->addWidget(m_dismiss);
    m_update = textButton(panel, "kxUpdaterUpdate");
    // openStore() throws when nothing can be opened, and Qt does not support exceptions leaving a
    // slot, so the call is made inside RootZone::run().
    connect(m_update, &QPushButton::clicked, this, [this] { RootZone::run([this] { openStore(); }); });
    buttons->addWidget(m_update);
    column->addLayout(buttons);
    // Has to follow the creation of both labels and both buttons, as it sets the text of all four.
    retranslate();

    m_stack->addWidget(m_dialog);
    m_stack->setCurrentWidget(m_dialog);
}

void UpdaterScreen::retranslate()
{
    m_title->setText(KxLocalization::trans(this, QStringLiteral("Update Available")));
    m_text->setText(KxLocalization::trans(
        this, m_force ? QStringLiteral("kavendrix requires that you update to the latest version. You cannot use "
                                       "this app until it is updated.")
                      : QStringLiteral("kavendrix recommends that you update to the latest version.")));
    m_dismiss->setText(
        KxLocalization::trans(this, m_force ? QStringLiteral("Close App") : QStringLiteral("No thanks")));
    m_update->setText(KxLocalization::trans(this, QStringLiteral("Update")));
}

QWidget *UpdaterScreen::takeChild()
{
    QWidget *child = m_child;
    if (child) {
        // Taking the page out of the layout does not change its parent. Without the
        // setParent(nullptr) after it, the page would be deleted along with this screen; with it,
        // the caller becomes the owner.
        m_stack->removeWidget(child);
        child->setParent(nullptr);
    }
    m_child = nullptr;
    return child;
}

void UpdaterScreen::hideDialog()
{
    m_visible = false;
    // The page may have been taken or deleted, which makes the QPointer null. Hiding the dialog
    // below then leaves an empty screen.
    if (m_child) m_stack->setCurrentWidget(m_child);
    m_dialog->hide();
}

void UpdaterScreen::openStore()
{
    // Parsed at each click, so the address follows the value Config holds at that moment.
    const MessengerUpdateInfo info = MessengerUpdateInfo::fromJsonString(Config::appUpdateInfo);
    const QString chosen = Config::isDesktop() ? info.windowsStoreUrl : info.getStoreUrl();
    // Only a secure web address goes to the system's handler: the address
    // comes from the server and must not start anything else.
    const QUrl url(chosen, QUrl::StrictMode);
    // QUrl keeps the scheme in lower case, so "HTTPS" passes as well. An empty address fails here,
    // and the || below then throws without calling the launcher.
    const bool safe = url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
    if (!safe || !Registry::instance().launcher().openUrl(url))
        throw KxException(QStringLiteral("Could not launch ") + chosen);
}

} // namespace kx
