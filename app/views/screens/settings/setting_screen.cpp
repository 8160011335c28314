/*
 * A scrolling column of rows shows the account's settings and lets the user change them.
 * SettingRowsPlan decides which rows exist and what they say, SettingRow draws one and reports
 * taps and switch changes, and SettingScreen turns those reports into dialogs, saves and server
 * calls. Values come from the shared settings in Data; its settingsChanged signal leads to
 * refresh(), which writes them into the rows again. Most edits go to the save queue as a pair of
 * functions, one that makes the change and one that puts the old value back. Coroutines hold a
 * QPointer to the screen and test it after a wait before using the screen.
 */
#include "views/screens/settings/setting_screen.h"

#include "blocs/account/switch_account_bloc.h"
#include "config/app_theme.h"
#include "config/config.h"
#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "helpers/data_helper.h"
#include "helpers/utils.h"
#include "locale/kx_localization.h"
#include "locale/language_local.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "models/object_model.h"
#include "models/user_setting.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/icon_font.h"
#include "providers/api/api_result.h"
#include "providers/api/general_api.h"
#include "providers/api/user_api.h"
#include "registry.h"
#include "app_shell.h"
#include "services/application_service.h"
#include "services/message_server_handler.h"
#include "services/settings_save_queue.h"
#include "spawn.h"
#include "views/screens/profile_change_pin_screen.h"
#include "views/screens/settings/setting_phone_screen.h"
#include "views/widgets/map/live_location_switch.h"
#include "views/widgets/others/kx_switch.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {
namespace {

using Row = SettingRowsPlan::Row;

// Given as the type to the header object, which the constructor fills with only this and the
// user's id.
constexpr const char *kSettingUserType = "d3dcc4c3-45e9-4160-bed4-a36be214471d";
const QColor kSettingVerifiedGreen(0x61, 0xBB, 0x46);
constexpr int kSettingBadgeSize = 18;
// Material code points the icon table does not list.
constexpr IconData kSettingSwitchAccountIcon{0xe9ed, IconFamily::Material};
constexpr IconData kSettingTranslateIcon{0xe8e2, IconFamily::Material};
constexpr IconData kSettingMergeIcon{0xe252, IconFamily::Material};
constexpr IconData kSettingNotifyIcon{0xe7f4, IconFamily::Material};
constexpr IconData kSettingFingerprintIcon{0xe90d, IconFamily::Material};
constexpr IconData kSettingMailIcon{0xe158, IconFamily::Material};
constexpr IconData kSettingPhoneIcon{0xe0cd, IconFamily::Material};
constexpr IconData kSettingDeleteForeverIcon{0xe92b, IconFamily::Material};
constexpr IconData kSettingExitIcon{0xe879, IconFamily::Material};
constexpr IconData kSettingArrowIcon{0xe5e1, IconFamily::Material};
constexpr IconData kSettingVerifiedIcon{0xef76, IconFamily::Material};

// The switch has no default, so a compiler that warns about unhandled enum values can point out a
// new row without an icon. The empty icon at the end is for values outside the enum.
IconData settingRowIcon(Row row)
{
    switch (row) {
    case Row::SwitchAccount: return kSettingSwitchAccountIcon;
    case Row::AccountAccess: return Icons::group;
    case Row::Language: return kSettingTranslateIcon;
    case Row::MergeContacts: return kSettingMergeIcon;
    case Row::LiveLocation: return Icons::location_on;
    case Row::Notify: return kSettingNotifyIcon;
    case Row::Lock: return kSettingFingerprintIcon;
    case Row::ChangePin: return Icons::lock;
    case Row::RecoveryEmail: return kSettingMailIcon;
    case Row::LoginPhone1:
    case Row::LoginPhone2: return kSettingPhoneIcon;
    case Row::DeleteAccount: return kSettingDeleteForeverIcon;
    case Row::Exit: return kSettingExitIcon;
    }
    return {};
}

// Rows named here ignore taps and keys on the row itself and take no focus. LiveLocation belongs
// to them although its switch comes from outside, through setContent().
bool settingIsSwitch(Row row)
{
    return row == Row::MergeContacts || row == Row::Notify || row == Row::Lock || row == Row::LiveLocation;
}

// The enum value is the index into the table, so the names must stay in the order of Row and a new
// row needs its name at the same position; otherwise the lookup gives a neighbour's name or reads
// past the end.
QString settingRowName(Row row)
{
    static const char *const names[] = {"switchAccount", "accountAccess", "language",  "mergeContacts", "liveLocation",
                                        "notify",        "lock",          "changePin", "recoveryEmail", "loginPhone1",
                                        "loginPhone2",   "deleteAccount", "exit"};
    return QString::fromLatin1(names[int(row)]);
}

// changeLocale() compares this with the chosen code to see whether the new language is already in
// use.
QString settingLanguageCode()
{
    // English until a translation is loaded.
    const auto l10n = KxLocalization::current();
    return l10n ? l10n->languageCode() : QStringLiteral("en");
}

} // namespace

// --- plan ---

QList<Row> SettingRowsPlan::rows(bool mainAccount)
{
    // The main account gets 5 + 6 + 2 = 13 rows. For another account the middle six are left out,
    // which gives 7, with deletion and exit still last.
    QList<Row> out{Row::SwitchAccount, Row::AccountAccess, Row::Language, Row::MergeContacts, Row::LiveLocation};
    if (mainAccount)
        out << Row::Notify << Row::Lock << Row::ChangePin << Row::RecoveryEmail << Row::LoginPhone1 << Row::LoginPhone2;
    out << Row::DeleteAccount << Row::Exit;
    return out;
}

// The account in use is the main one when its id equals the id signed in with. If either record is
// missing the answer is false, so the rows tied to the sign-in stay away.
bool SettingRowsPlan::isMainAccount()
{
    const auto &user = Data::user();
    const auto &auth = Data::authInfo();
    return user && auth && auth->uid == user->objectID;
}

QString SettingRowsPlan::languageName(const QString &code)
{
    // An empty name makes setValue() hide the value line.
    if (code.isEmpty()) return {};
    // The table of ISO 639-1 names lacks these two.
    if (code == QLatin1String("dz")) return QStringLiteral("Dzongkha");
    if (code == QLatin1String("zu")) return QStringLiteral("Zulu");
    static const LanguageLocal names;
    return names.getLanguageName(code);
}

std::optional<QString> SettingRowsPlan::checkedEmail(const QString &typed)
{
    // A domain label starts and ends with a letter or digit and may have up to 61 characters
    // between, so it is 1 to 63 long: "me@-a.org" fails on the leading hyphen. The part before the
    // @ may hold its listed characters in any order. The expression is static, so it is set up
    // once.
    static const QRegularExpression address(
        QStringLiteral(R"(^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)"
                       R"((?:\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)+$)"));
    const QString trimmed = typed.trimmed();
    // The length is measured after trimming, so spaces around an address do not count towards the
    // 254.
    if (trimmed.size() > 254 || !address.match(trimmed).hasMatch()) return std::nullopt;
    return trimmed;
}

QString SettingRowsPlan::shownEmail(const UserSetting &settings)
{
    // The confirmed address wins when both are filled in. emailBadge() tests in the same order,
    // which keeps the badge in step with the address beside it.
    return settings.recoveryEmail.isEmpty() ? settings.tempEmail : settings.recoveryEmail;
}

SettingRowsPlan::EmailBadge SettingRowsPlan::emailBadge(const UserSetting &settings)
{
    if (!settings.recoveryEmail.isEmpty()) return EmailBadge::Confirmed;
    if (!settings.tempEmail.isEmpty()) return EmailBadge::Entered;
    return EmailBadge::None;
}

QString SettingRowsPlan::loginPhone1(const UserSetting &settings, const AuthInfo &auth)
{
    // The fallback joins the two parts without a separator: "49" and "1701234" become "491701234".
    return settings.loginPhone1.isEmpty() ? auth.countryCode + auth.phone : settings.loginPhone1;
}

// These are translation keys, not final texts. The phone dialogs take their titles from here as
// well, so a dialog carries the same title as the row that opened it.
QString SettingRowsPlan::titleKey(Row row)
{
    switch (row) {
    case Row::SwitchAccount: return QStringLiteral("Switch Account");
    case Row::AccountAccess: return QStringLiteral("Account access");
    case Row::Language: return QStringLiteral("Language");
    case Row::MergeContacts: return QStringLiteral("Merge phone's contacts");
    case Row::LiveLocation: return QStringLiteral("Live location tracking");
    case Row::Notify: return QStringLiteral("Notify with message content");
    case Row::Lock: return QStringLiteral("Touch ID & Pin Lock Screen");
    case Row::ChangePin: return QStringLiteral("Change PIN");
    case Row::RecoveryEmail: return QStringLiteral("Recovery Email");
    case Row::LoginPhone1: return QStringLiteral("Login Phone 1");
    case Row::LoginPhone2: return QStringLiteral("Login Phone 2");
    case Row::DeleteAccount: return QStringLiteral("Delete Account");
    case Row::Exit: return QStringLiteral("Exit");
    }
    return {};
}

// --- row ---

SettingRow::SettingRow(Row row, QWidget *parent)
    : QWidget(parent)
    , m_row(row)
    , m_icon(new QLabel(this))
    , m_title(new QLabel(this))
    , m_badge(new QLabel(this))
    , m_value(new QLabel(this))
{
    setObjectName(QStringLiteral("kxSettingRow"));
    // All rows share one object name; this property is what tells them apart.
    setProperty("kxRow", settingRowName(row));
    // A QWidget subclass without its own paint code draws a style sheet background only with this
    // attribute set.
    setAttribute(Qt::WA_StyledBackground);
    // Focus is needed for keyPressEvent() to work as a tap. A switch row would have no use for it,
    // as it ignores those keys.
    setFocusPolicy(settingIsSwitch(row) ? Qt::NoFocus : Qt::StrongFocus);
    if (!settingIsSwitch(row)) setCursor(Qt::PointingHandCursor);
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(SizeConfig::gapLarge, SizeConfig::gapMedium, SizeConfig::gapLarge, SizeConfig::gapMedium);
    line->setSpacing(SizeConfig::gapLarge);
    m_icon->setPixmap(
        IconFont::icon(settingRowIcon(row), AppTheme::current().iconColor, SizeConfig::icon).pixmap(SizeConfig::icon));
    m_icon->setFixedSize(SizeConfig::icon, SizeConfig::icon);
    line->addWidget(m_icon, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleLine = new QHBoxLayout;
    titleLine->setSpacing(SizeConfig::gapTiny);
    m_title->setObjectName(QStringLiteral("kxSettingRowTitle"));
    m_title->setTextFormat(Qt::PlainText);
    titleLine->addWidget(m_title);
    m_badge->setObjectName(QStringLiteral("kxSettingRowBadge"));
    m_badge->setFixedSize(kSettingBadgeSize, kSettingBadgeSize);
    m_badge->hide();
    titleLine->addWidget(m_badge);
    titleLine->addStretch(1);
    texts->addLayout(titleLine);
    m_value->setObjectName(QStringLiteral("kxSettingRowValue"));
    m_value->setTextFormat(Qt::PlainText);
    m_value->hide();
    texts->addWidget(m_value);
    line->addLayout(texts, 1);

    // Three cases: a switch row gets its own switch, LiveLocation gets nothing here because
    // setContent() brings its control, and the others get a trailing icon. The member that was not
    // made is what setSwitch() and setTrailingDelete() test for before they act.
    if (settingIsSwitch(row) && row != Row::LiveLocation) {
        m_switch = new KxSwitch(this);
        m_switch->setObjectName(QStringLiteral("kxSettingRowSwitch"));
        line->addWidget(m_switch, 0, Qt::AlignVCenter);
        connect(m_switch, &QAbstractButton::toggled, this, &SettingRow::switched);
    } else if (!settingIsSwitch(row)) {
        m_trailing = new QLabel(this);
        m_trailing->setObjectName(QStringLiteral("kxSettingRowTrailing"));
        m_trailing->setFixedSize(SizeConfig::icon, SizeConfig::icon);
        line->addWidget(m_trailing, 0, Qt::AlignVCenter);
        setTrailingDelete(false);
    }
}

void SettingRow::setValue(const QString &text, bool description)
{
    m_value->setText(text);
    m_value->setProperty("kxDescription", description);
    // Qt does not re-evaluate style sheet rules when a dynamic property changes, so the label is
    // unpolished and polished to pick up the new kxDescription.
    m_value->style()->unpolish(m_value);
    m_value->style()->polish(m_value);
    m_value->setVisible(!text.isEmpty());
}

void SettingRow::setTrailingDelete(bool deletable)
{
    // Switch rows have no trailing icon, so for them the call does nothing.
    if (!m_trailing) return;
    // The bin is drawn at full icon size and the arrow at the small one; the label's own size is
    // fixed, so the texts do not shift when one replaces the other.
    m_trailing->setProperty("kxDelete", deletable);
    m_trailing->setPixmap(IconFont::icon(deletable ? Icons::delete_ : kSettingArrowIcon, AppTheme::current().iconColor,
                                         deletable ? SizeConfig::icon : SizeConfig::iconSmall)
                              .pixmap(deletable ? SizeConfig::icon : SizeConfig::iconSmall));
}

void SettingRow::setBadge(SettingRowsPlan::EmailBadge badge)
{
    m_badge->setVisible(badge != SettingRowsPlan::EmailBadge::None);
    m_badge->setProperty("kxBadge", badge == SettingRowsPlan::EmailBadge::Confirmed ? "confirmed" : "entered");
    if (badge == SettingRowsPlan::EmailBadge::None) return;
    const bool confirmed = badge == SettingRowsPlan::EmailBadge::Confirmed;
    // Both states use the same code point and differ by font family and colour: filled and green
    // when confirmed, outlined in the theme's icon colour when only entered.
    const IconData icon{kSettingVerifiedIcon.codePoint,
                        confirmed ? IconFamily::Material : IconFamily::MaterialOutlined};
    m_badge->setPixmap(
        IconFont::icon(icon, confirmed ? kSettingVerifiedGreen : AppTheme::current().iconColor, kSettingBadgeSize)
            .pixmap(kSettingBadgeSize));
}

void SettingRow::setSwitch(bool on)
{
    if (!m_switch) return;
    // Without the blocker, setChecked() would emit toggled, which arrives in onSwitched() as if
    // the user had acted, and a mere refresh() would start another save.
    const QSignalBlocker blocker(m_switch);
    m_switch->setChecked(on);
}

// Replaces the row's texts with a widget of its own. The title and value are hidden, not deleted,
// so retranslate() can go on setting the title without a special case.
void SettingRow::setContent(QWidget *content)
{
    m_title->hide();
    m_value->hide();
    content->setParent(this);
    auto *line = static_cast<QHBoxLayout *>(layout());
    // The layout held the icon at 0 and the texts at 1. Inserting at 1 moves the texts to 2, which
    // is why the next line clears the stretch there.
    line->insertWidget(1, content, 1);
    line->setStretch(2, 0); // the hidden texts give it the room
}

void SettingRow::mousePressEvent(QMouseEvent *event)
{
    // Taken for the whole row, its texts included, so the release reaches it.
    if (event->button() == Qt::LeftButton && !settingIsSwitch(m_row)) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

// The tap counts on release and only inside the row, so sliding off before letting go cancels it.
void SettingRow::mouseReleaseEvent(QMouseEvent *event)
{
    // A switch row changes by its switch only.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && !settingIsSwitch(m_row))
        Q_EMIT tapped();
    QWidget::mouseReleaseEvent(event);
}

void SettingRow::keyPressEvent(QKeyEvent *event)
{
    // Return, Enter and Space act like a tap, so the row can be used without a mouse. Other keys
    // go on to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
        && !settingIsSwitch(m_row)) {
        Q_EMIT tapped();
        return;
    }
    QWidget::keyPressEvent(event);
}

// --- screen ---

SettingScreen::SettingScreen(QWidget *parent)
    : FramedScreen(parent)
    , m_column(nullptr)
{
    setObjectName(QStringLiteral("kxSettingScreen"));
    ApplicationService &application = Registry::instance().applicationService();
    // The lock state is read from the application service and kept in m_lock; refresh() shows this
    // value, not the enableTouchPinLock of the shared settings.
    m_lock = application.getTouchIDPinLockScreen();
    // The stored copy, unless saves still wait: their changes are newer.
    if (SettingsSaveQueue::instance().pending() == 0)
        Data::setUserSettings(std::make_shared<UserSetting>(application.getUserSettings()));

    FrameOptions options;
    options.title = KxLocalization::trans(this, QStringLiteral("Account"));
    options.margin = QMargins();
    options.showBottomBar = true;
    options.pageIndex = -1;
    // With no user the frame gets no header object and the screen still opens.
    if (const auto &user = Data::user()) {
        auto header = ObjectModel::empty(user->objectID);
        header->objectTypeID = QString::fromLatin1(kSettingUserType);
        options.object = header;
    }
    setFrameOptions(std::move(options));

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("kxSettingScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("kxSettingBody"));
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(0, SizeConfig::gapLarge, 0, SizeConfig::gapLarge);
    m_column->setSpacing(0);
    scroll->setWidget(body);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    // Needs m_column, so it follows the layout code. It also fills the rows for the first time,
    // and the signal connected next covers later changes.
    buildRows();
    connect(&Data::instance(), &Data::settingsChanged, this, [this] { refresh(); });
}

SettingScreen::~SettingScreen() = default;

// Returns null for a row that is not shown, such as Row::Lock when another account is in use.
SettingRow *SettingScreen::rowOf(Row row) const
{
    for (SettingRow *r : m_rows)
        if (r->row() == row) return r;
    return nullptr;
}

// Runs once, from the constructor. It appends to the column and to m_rows without clearing them,
// and the set of rows is settled by the account in use at that moment.
void SettingScreen::buildRows()
{
    m_mainAccount = SettingRowsPlan::isMainAccount();
    for (const Row row : SettingRowsPlan::rows(m_mainAccount)) {
        // A line goes before each row except the first, so 13 rows have 12 dividers and none hangs
        // below the last.
        if (!m_rows.isEmpty()) {
            auto *divider = new QWidget;
            divider->setObjectName(QStringLiteral("kxSettingDivider"));
            divider->setAttribute(Qt::WA_StyledBackground);
            divider->setFixedHeight(1);
            m_column->addWidget(divider);
        }
        auto *view = new SettingRow(row);
        if (row == Row::LiveLocation) {
            m_live = new LiveLocationSwitch;
            view->setContent(m_live);
        }
        // The row is captured by value, as the loop variable is gone by the time a signal arrives.
        connect(view, &SettingRow::tapped, this, [this, row] { onRowTapped(row); });
        connect(view, &SettingRow::switched, this, [this, row](bool on) { onSwitched(row, on); });
        m_column->addWidget(view);
        m_rows << view;
    }
    // The stretch takes the spare height, which keeps the rows together at the top.
    m_column->addStretch(1);
    retranslate();
}

void SettingScreen::retranslate()
{
    setTitle(KxLocalization::trans(this, QStringLiteral("Account")));
    for (SettingRow *row : m_rows)
        row->title()->setText(KxLocalization::trans(this, SettingRowsPlan::titleKey(row->row())));
    // Also needed for the language change, because the description under the contacts row is
    // translated there.
    refresh();
}

void SettingScreen::refresh()
{
    // stored points to the shared settings, while the next line makes a copy to read from. The
    // default number written below goes into the shared object, because tapPhone() reads it there;
    // the copy is older than that write, so the phone row works the number out again.
    const auto &stored = Data::userSettings();
    const UserSetting settings = stored ? *stored : UserSetting();
    const AuthInfo auth = Data::authInfo() ? *Data::authInfo() : AuthInfo();
    // The first login phone defaults to the number signed in with.
    if (stored && m_mainAccount && stored->loginPhone1.isEmpty())
        stored->loginPhone1 = SettingRowsPlan::loginPhone1(*stored, auth);
    for (SettingRow *row : m_rows) {
        switch (row->row()) {
        case Row::Language: row->setValue(SettingRowsPlan::languageName(settings.language)); break;
        case Row::MergeContacts:
            row->setValue(KxLocalization::trans(this, QStringLiteral("Auto merge phone's contacts when app starts")),
                          true);
            row->setSwitch(settings.autoMergeContacts);
            break;
        // Only the value 1 means off. Any other value shows the switch as on, and changeNotify()
        // writes 0 for on and 1 for off.
        case Row::Notify: row->setSwitch(settings.newMessageSignal != 1); break;
        case Row::Lock: row->setSwitch(m_lock); break;
        case Row::RecoveryEmail:
            row->setValue(SettingRowsPlan::shownEmail(settings));
            row->setBadge(SettingRowsPlan::emailBadge(settings));
            break;
        case Row::LoginPhone1:
        case Row::LoginPhone2: {
            const QString number =
                row->row() == Row::LoginPhone1 ? SettingRowsPlan::loginPhone1(settings, auth) : settings.loginPhone2;
            row->setValue(number);
            // The icon announces what tapPhone() will do: a bin when there is a number to remove,
            // an arrow when one can be added.
            row->setTrailingDelete(!number.isEmpty());
            break;
        }
        default: break;
        }
    }
}

void SettingScreen::setBusy(bool on)
{
    // A hidden screen shows no overlay, so m_busy can stay null after a call with true. There is
    // one handle and no count: the first call with false ends the busy state.
    if (on && !m_busy && isVisible()) m_busy = Overlay::of(this)->showLoading();
    if (!on) m_busy.reset();
}

void SettingScreen::onRowTapped(Row row)
{
    // Taps are dropped while a request holds the overlay.
    if (m_busy) return;
    switch (row) {
    case Row::SwitchAccount: pushNamed(QStringLiteral("/switch_account")); break;
    case Row::AccountAccess:
        if (const auto &user = Data::user())
            Registry::instance().screens().openManageAccess(this, user->objectID, user->objectTypeID,
                                                            user->objectOwnerID, QStringLiteral("Account access"));
        break;
    case Row::Language: openLanguageDialog(); break;
    case Row::ChangePin: pushNamed(QString::fromLatin1(ProfileChangePinScreen::kRouteName)); break;
    case Row::RecoveryEmail: openEmailDialog(); break;
    case Row::LoginPhone1: tapPhone(1); break;
    case Row::LoginPhone2: tapPhone(2); break;
    case Row::DeleteAccount: deleteAccount(); break;
    case Row::Exit: spawn(this, DataHelper::showExitDialog(this)); break;
    // The switch rows end here; they do not emit tapped and report through onSwitched() instead.
    default: break;
    }
}

void SettingScreen::onSwitched(Row row, bool on)
{
    switch (row) {
    case Row::MergeContacts: spawn(this, changeMerge(on)); break;
    case Row::Notify: spawn(this, changeNotify(on)); break;
    case Row::Lock: {
        // Set before refresh(), which writes m_lock into the switch. The local lock changes at
        // once, and the save to the server is queued without an undo function, so its result does
        // not alter the switch.
        m_lock = on;
        Registry::instance().applicationService().setTouchIDPinLockScreen(on);
        // The answer is not waited for; the queue keeps it from undoing later changes.
        spawn(SettingsSaveQueue::instance().save([on](UserSetting &s) { s.enableTouchPinLock = on ? 1 : 0; }));
        refresh();
        break;
    }
    default: break;
    }
}

void SettingScreen::openLanguageDialog() { spawn(this, chooseLanguage()); }

QCoro::Task<> SettingScreen::chooseLanguage()
{
    QPointer<SettingScreen> self(this);
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("kxLanguageList"));
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto &settings = Data::userSettings();
    // Copied out before the wait; the choice equal to it is marked through kxCurrent, and with no
    // settings it is empty and marks none.
    const QString current = settings ? settings->language : QString();
    for (const QString &code : Config::supportedLocales) {
        auto *choice = new QPushButton(SettingRowsPlan::languageName(code), list);
        choice->setObjectName(QStringLiteral("kxLanguageChoice"));
        choice->setProperty("kxCode", code);
        choice->setProperty("kxCurrent", code == current);
        choice->setFlat(true);
        choice->setCursor(Qt::PointingHandCursor);
        // Closing the dialog with the code makes that code its answer, which arrives below in
        // chosen.
        connect(choice, &QPushButton::clicked, list, [list, code] { closeDialog(list, code); });
        column->addWidget(choice);
    }
    AlertHelper::FormOptions options;
    // A tap on a language is already the answer, so a submit button would have nothing to do.
    options.enableButtonSubmit = false;
    const QString title = KxLocalization::trans(this, QStringLiteral("Language Setting"));
    const QVariant chosen = co_await AlertHelper::showDialogForm(this, title, list, options);
    const QString code = chosen.toString();
    // A dialog closed without a choice gives an invalid value, and then nothing is changed.
    if (!self || !chosen.isValid() || code.isEmpty()) co_return;
    co_await self->changeLocale(code);
}

QCoro::Task<> SettingScreen::changeLocale(QString code)
{
    QPointer<SettingScreen> self(this);
    const auto &settings = Data::userSettings();
    const QString old = settings ? settings->language : QString();
    setBusy(true);
    // Both functions capture their values by copy, since the queue may run them after this point.
    // Going from "en" to "de", change writes "de" and undo writes "en".
    const SettingsSaveQueue::Change change = [code](UserSetting &s) { s.language = code; };
    const SettingsSaveQueue::Change undo = [old](UserSetting &s) { s.language = old; };
    const APIResult result = co_await SettingsSaveQueue::instance().save(change, undo);
    if (!self) co_return;
    if (result.success) {
        // The settings are stored first and the shell is told second, so what is stored already
        // holds the new language when the app switches.
        Registry::instance().applicationService().setUserSettings(*Data::userSettings());
        Registry::instance().shell().setLocale(self, code);
    } else {
        Utils::logError(QStringLiteral("Setting._changeLocale(): ") + result.message);
    }
    // No wait is needed if the chosen language is already loaded. Otherwise the overlay stays up
    // for kLanguageSettle to cover the rebuild.
    if (code != settingLanguageCode()) {
        // The app rebuilds in the new language meanwhile.
        const bool waited = co_await delay(kLanguageSettle, self);
        // The rebuild can remove this screen, so both the result of the wait and the pointer are
        // tested before the overlay is touched.
        if (!waited || !self) co_return;
    }
    self->setBusy(false);
}

QCoro::Task<> SettingScreen::changeMerge(bool on)
{
    QPointer<SettingScreen> self(this);
    const auto &settings = Data::userSettings();
    // Missing settings count as off, so undo then writes false.
    const bool old = settings && settings->autoMergeContacts;
    setBusy(true);
    const SettingsSaveQueue::Change change = [on](UserSetting &s) { s.autoMergeContacts = on; };
    const SettingsSaveQueue::Change undo = [old](UserSetting &s) { s.autoMergeContacts = old; };
    APIResult result = co_await SettingsSaveQueue::instance().save(change, undo);
    if (!self) co_return;
    if (!result.success) AlertHelper::showError(result.getError());
    // Done after a failure too: the stored copy is written from what Data holds once the save has
    // finished, whatever the result.
    Registry::instance().applicationService().setUserSettings(*Data::userSettings());
    self->setBusy(false);
}

// Works without the loading overlay. Storing the settings uses no member of the screen, so it
// happens even if the screen has been closed; only the error message depends on it.
QCoro::Task<> SettingScreen::changeNotify(bool on)
{
    QPointer<SettingScreen> self(this);
    const auto &settings = Data::userSettings();
    // The number itself is kept, not just on or off, so undo restores a value other than 0 and 1
    // unchanged.
    const qint64 old = settings ? settings->newMessageSignal : 0;
    const SettingsSaveQueue::Change change = [on](UserSetting &s) { s.newMessageSignal = on ? 0 : 1; };
    const SettingsSaveQueue::Change undo = [old](UserSetting &s) { s.newMessageSignal = old; };
    APIResult result = co_await SettingsSaveQueue::instance().save(change, undo);
    if (result.success)
        Registry::instance().applicationService().setUserSettings(*Data::userSettings());
    else if (self)
        AlertHelper::showError(result.getError());
}

void SettingScreen::openEmailDialog() { spawn(this, askEmail()); }

QCoro::Task<> SettingScreen::askEmail()
{
    QPointer<SettingScreen> self(this);
    const auto &settings = Data::userSettings();
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("kxRecoveryEmailForm"));
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    auto *field = new QLineEdit(form);
    field->setObjectName(QStringLiteral("kxRecoveryEmailField"));
    field->setPlaceholderText(KxLocalization::trans(this, QStringLiteral("Type in here")));
    field->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    // Longer than the 254 that checkedEmail() accepts, so an address somewhat too long is refused
    // with a message instead of being cut off without notice.
    field->setMaxLength(320);
    if (settings) field->setText(SettingRowsPlan::shownEmail(*settings));
    column->addWidget(field);
    auto *error = new QLabel(form);
    error->setObjectName(QStringLiteral("kxFieldError"));
    error->setTextFormat(Qt::PlainText);
    error->hide();
    column->addWidget(error);
    auto *submit = new QToolButton;
    submit->setObjectName(QStringLiteral("kxDialogConfirm"));
    submit->setAutoRaise(true);
    submit->setIcon(IconFont::icon(Icons::check, AppTheme::current().iconColor, SizeConfig::icon));
    submit->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
    // Translated here because the click handler captures no pointer to the screen and could not do
    // it later.
    const QString invalid = KxLocalization::trans(this, QStringLiteral("Please enter valid Recovery Email"));
    // The dialog closes only with an accepted address, in its trimmed form. A refused one shows
    // the message and leaves the typed text for correction.
    connect(submit, &QToolButton::clicked, form, [form, field, error, invalid] {
        const std::optional<QString> email = SettingRowsPlan::checkedEmail(field->text());
        if (!email) {
            error->setText(invalid);
            error->show();
            return;
        }
        closeDialog(form, *email);
    });
    // The Enter key clicks the button, so both ways go through the same check.
    connect(field, &QLineEdit::returnPressed, submit, &QToolButton::click);
    AlertHelper::FormOptions options;
    options.submitButton = submit;
    const QString title = KxLocalization::trans(this, QStringLiteral("Recovery Email"));
    const QVariant typed = co_await AlertHelper::showDialogForm(this, title, form, options);
    const QString email = typed.toString();
    // An invalid value means the dialog was dismissed, and the address stays as it was.
    if (!self || !typed.isValid()) co_return;
    co_await self->changeEmail(email);
}

// Two steps in a fixed order: the address is saved as tempEmail, then the server is asked to
// register it. recoveryEmail is not written here, so without a confirmed address the row shows the
// new one as entered. If the second step fails, the saved tempEmail stays.
QCoro::Task<> SettingScreen::changeEmail(QString email)
{
    QPointer<SettingScreen> self(this);
    const auto &settings = Data::userSettings();
    const QString old = settings ? settings->tempEmail : QString();
    const SettingsSaveQueue::Change change = [email](UserSetting &s) { s.tempEmail = email; };
    const SettingsSaveQueue::Change undo = [old](UserSetting &s) { s.tempEmail = old; };
    APIResult saved = co_await SettingsSaveQueue::instance().save(change, undo);
    if (!saved.success) {
        // Without the screen the failure is passed over in silence; the return applies either way,
        // so an address that was not saved is not registered.
        if (self) AlertHelper::showError(saved.getError());
        co_return;
    }
    Registry::instance().applicationService().setUserSettings(*Data::userSettings());
    // Success only once the server took the address for its confirmation.
    APIResult registered = co_await GeneralAPI::instance().accountRegisterRecoveryEmailRequest(email);
    if (!self) co_return;
    if (registered.success)
        AlertHelper::showSuccess(
            KxLocalization::trans(self, QStringLiteral("Your recovery email is successfully registered")));
    else
        AlertHelper::showError(registered.getError());
}

// A number that exists is removed, an empty one is added. For the first phone, refresh() may have
// filled in the sign-in number: with an empty loginPhone1 and the parts "49" and "1701234", the
// tap asks about removing "491701234".
void SettingScreen::tapPhone(int which)
{
    const auto &settings = Data::userSettings();
    const QString number = !settings ? QString() : which == 1 ? settings->loginPhone1 : settings->loginPhone2;
    if (number.isEmpty())
        spawn(this, addPhone(which));
    else
        spawn(this, removePhone(which));
}

// The argument only picks the title; the dialog itself is the same for both phones and is not told
// which one it fills.
QCoro::Task<> SettingScreen::addPhone(int which)
{
    QPointer<SettingScreen> self(this);
    const QString title =
        KxLocalization::trans(this, SettingRowsPlan::titleKey(which == 1 ? Row::LoginPhone1 : Row::LoginPhone2));
    auto *phone = new SettingPhoneScreen(title);
    // Redraws the rows as soon as a number is added, while the dialog is still open. The refresh
    // at the end also covers a dialog that was closed without adding one.
    connect(phone, &SettingPhoneScreen::done, this, [this] { refresh(); });
    DialogOptions options = DialogOptions::fullWindow(QStringLiteral("setting_phone"));
    // Prefers the registry's context as the place to open over and falls back to this screen when
    // there is none.
    co_await showDialog(Registry::instance().context() ? Registry::instance().context() : this, phone, options);
    if (self) self->refresh();
}

QCoro::Task<> SettingScreen::removePhone(int which)
{
    QPointer<SettingScreen> self(this);
    const Row row = which == 1 ? Row::LoginPhone1 : Row::LoginPhone2;
    const QString title = KxLocalization::trans(this, SettingRowsPlan::titleKey(row));
    const QString question = KxLocalization::trans(this, QStringLiteral("Are you sure to delete this phone ?"));
    const std::optional<bool> yes = co_await AlertHelper::showDialogConfirm(this, title, question);
    // Anything but a clear yes ends here, a closed dialog included.
    if (!self || yes != true) co_return;
    const auto &settings = Data::userSettings();
    // Read after the question, so the request uses the number as it stands when the user has
    // answered, not as it was at the tap.
    const QString number = !settings ? QString() : which == 1 ? settings->loginPhone1 : settings->loginPhone2;
    self->setBusy(true);
    const APIResult result = co_await UserAPI::instance().accountRemovePhoneRequest(number);
    if (!self) co_return;
    if (result.success) {
        // The remaining numbers come from the server instead of being edited here, and the overlay
        // stays up until they have arrived.
        co_await Registry::instance().applicationService().loadUserSettingFromServer();
        if (!self) co_return;
        self->setBusy(false);
        AlertHelper::showSuccess(QStringLiteral("Delete success"));
    } else {
        self->setBusy(false);
        AlertHelper::showError(QStringLiteral("Delete fail. ") + result.message);
    }
}

void SettingScreen::deleteAccount() { spawn(this, removeAccount()); }

QCoro::Task<> SettingScreen::removeAccount()
{
    QPointer<SettingScreen> self(this);
    const QString title = KxLocalization::trans(this, QStringLiteral("Delete Account"));
    const QString question = KxLocalization::trans(this, QStringLiteral("Are you sure to delete this account ?"));
    const std::optional<bool> yes = co_await AlertHelper::showDialogConfirm(this, title, question);
    if (!self || yes != true) co_return;
    self->setBusy(true);
    // Worked out before the request, so the choice at the end rests on the account that was in use
    // when the user agreed.
    const bool own = SettingRowsPlan::isMainAccount();
    APIResult result = co_await SwitchAccountBloc::removeAccount(own);
    if (!self) co_return;
    // The overlay goes before the result is looked at, so an error message, the exit and the new
    // screen all start without it.
    self->setBusy(false);
    if (!result.success) {
        AlertHelper::showError(result.getError());
        co_return;
    }
    // Deleting the main account leaves the app. After deleting another one, this screen is
    // replaced with a new instance by its route, so its rows are planned again for the account
    // then in use.
    if (own)
        DataHelper::exitApp(self, true);
    else
        self->replaceWithNamed(QString::fromLatin1(kRouteName));
}

} // namespace kx
