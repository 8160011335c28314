/*
 * Lets the user pick one of two account modes in a dialog and saves the choice through the
 * settings queue. The form starts from the mode held in memory, and select() keeps m_selected and
 * both radio buttons in step. Confirming an unchanged mode just closes; a changed one runs save(),
 * which hides the choices behind a loading view and blocks closing by the form's own button until
 * the queue answers. Success rebuilds the app from the home route, while failure reloads the
 * server's settings and leaves the form open.
 */
#include "views/screens/settings/setting_account_mode_form.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "platform/dialogs.h"
#include "platform/icon_font.h"
#include "providers/api/api_result.h"
#include "registry.h"
#include "services/application_service.h"
#include "services/settings_save_queue.h"
#include "spawn.h"
#include "views/widgets/others/loading_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {
namespace {

QToolButton *accountModeButton(const IconData &icon, const char *name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    button->setIcon(IconFont::icon(icon, AppTheme::current().iconColor, SizeConfig::icon));
    button->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
    button->setFixedSize(SizeConfig::iconLarge, SizeConfig::iconLarge);
    return button;
}

// Settings that are not loaded count as ANONYMOUS, the mode for which neither radio button is
// checked.
AccountMode accountModeInMemory()
{
    const auto &settings = Data::userSettings();
    return settings ? settings->accountMode : AccountMode::ANONYMOUS;
}

} // namespace

SettingAccountModeForm::SettingAccountModeForm(QWidget *parent)
    : QWidget(parent)
    , m_selected(accountModeInMemory())
{
    setObjectName(QStringLiteral("kxAccountModeForm"));
    setMinimumWidth(kMinWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, SizeConfig::gapLarge);
    auto *heading = new QHBoxLayout;
    m_close = accountModeButton(Icons::close, "kxDialogClose", this);
    heading->addWidget(m_close);
    auto *title = new QLabel(KxLocalization::trans(this, QStringLiteral("Appearance")), this);
    title->setObjectName(QStringLiteral("kxDialogTitle"));
    title->setAlignment(Qt::AlignCenter);
    heading->addWidget(title, 1);
    m_done = accountModeButton(Icons::check, "kxDialogConfirm", this);
    heading->addWidget(m_done);
    column->addLayout(heading);

    m_choices = new QWidget(this);
    auto *choices = new QVBoxLayout(m_choices);
    choices->setContentsMargins(SizeConfig::gapLarge, 0, SizeConfig::gapLarge, 0);
    m_simple = new QRadioButton(KxLocalization::trans(this, QStringLiteral("Simple Mode")), m_choices);
    m_simple->setObjectName(QStringLiteral("kxAccountModeSimple"));
    m_advanced = new QRadioButton(KxLocalization::trans(this, QStringLiteral("Advanced Mode")), m_choices);
    m_advanced->setObjectName(QStringLiteral("kxAccountModeAdvanced"));
    // Neither is checked for an anonymous account: the two are exclusive by hand.
    m_simple->setAutoExclusive(false);
    // With exclusivity off, Qt unchecks a checked button when it is clicked again. The clicked
    // handlers call select(), which sets both buttons from the mode, so a second click on Simple
    // leaves it checked.
    m_advanced->setAutoExclusive(false);
    choices->addWidget(m_simple);
    choices->addWidget(m_advanced);
    column->addWidget(m_choices);
    m_loading = new LoadingView(40, 10, 6, this);
    m_loading->hide();
    column->addWidget(m_loading, 0, Qt::AlignHCenter);
    select(m_selected);

    connect(m_simple, &QRadioButton::clicked, this, [this] { select(AccountMode::SIMPLE); });
    connect(m_advanced, &QRadioButton::clicked, this, [this] { select(AccountMode::ADVANCED); });
    connect(m_close, &QToolButton::clicked, this, [this] { close(); });
    connect(m_done, &QToolButton::clicked, this, [this] { done(); });
}

void SettingAccountModeForm::show(QWidget *context)
{
    DialogOptions options;
    options.routeName = QStringLiteral("account_mode");
    options.minWidth = kMinWidth;
    // The lambda captures nothing and takes its values as parameters, because parameters are
    // copied into the coroutine frame while the lambda object itself is gone after this statement.
    spawn([](QWidget *c, DialogOptions o) -> QCoro::Task<> {
        co_await showDialog(c, new SettingAccountModeForm, o);
    }(context, options));
}

// Setting the checks from code does not emit clicked, so this cannot call itself through the
// connections.
void SettingAccountModeForm::select(AccountMode mode)
{
    m_selected = mode;
    m_simple->setChecked(mode == AccountMode::SIMPLE);
    m_advanced->setChecked(mode == AccountMode::ADVANCED);
}

void SettingAccountModeForm::setBusy(bool on)
{
    m_busy = on;
    m_choices->setVisible(!on);
    m_loading->setVisible(on);
}

void SettingAccountModeForm::close()
{
    if (!m_busy) closeDialog(this);
}

void SettingAccountModeForm::done()
{
    if (m_busy) return;
    // Compares with memory, not with the clicks made: going from Simple to Advanced and back to
    // Simple closes without a save.
    if (m_selected == accountModeInMemory()) {
        closeDialog(this);
        return;
    }
    spawn(this, save(m_selected));
}

QCoro::Task<> SettingAccountModeForm::save(AccountMode mode)
{
    QPointer<SettingAccountModeForm> self(this);
    // Read before the change is queued, since undo needs the mode that was in force until now.
    const AccountMode old = accountModeInMemory();
    setBusy(true);
    // Both changes capture the mode by value, so they stay valid even if the form is destroyed
    // while the save is pending.
    const SettingsSaveQueue::Change change = [mode](UserSetting &s) { s.accountMode = mode; };
    const SettingsSaveQueue::Change undo = [old](UserSetting &s) { s.accountMode = old; };
    APIResult result = co_await SettingsSaveQueue::instance().save(change, undo);
    if (result.success) {
        Registry::instance().applicationService().setUserSettings(*Data::userSettings());
        // Looked up before the dialog closes, while the form can still lead to its navigator. If
        // the form went away during the save, the registry's general navigator is used, so the
        // rebuild does not depend on the form.
        Navigator *navigator = self ? Registry::instance().navigatorOf(self) : Registry::instance().navigator();
        if (self) closeDialog(self);
        // Every screen is built again with the new settings.
        if (navigator) spawn(navigator->pushNamedAndRemoveUntil(QStringLiteral("/home"), {}));
        co_return;
    }
    // The server's mode comes back with its copy.
    spawn(Registry::instance().applicationService().loadUserSettingFromServer());
    AlertHelper::showError(result.getError());
    // The choices come back with m_selected untouched, so confirming again retries the same mode
    // as long as it differs from the one in memory.
    if (self) self->setBusy(false);
}

} // namespace kx
