/*
 * Lists the accounts an application can be connected to and sends the one chosen. The constructor
 * builds the widgets with the new-account entry alone, then loadSubAccounts fetches the rest and
 * rebuilds the rows. Clicks on a row or its radio button both end in select(), which sets the
 * choice that onPressed sends. Entry index, button id and position in m_rowWidgets are the same
 * number and must stay so. Loading and the choice together decide whether the check button is
 * enabled.
 */
#include "views/screens/codes/select_app_connects.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "helpers/utils.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/object_model.h"
#include "platform/icon_font.h"
#include "platform/json.h"
#include "helpers/routes.h"
#include "platform/navigator.h"
#include "providers/api/general_api.h"
#include "spawn.h"
#include "views/widgets/app_bar/kx_app_bar.h"
#include "views/widgets/object/object_list_tile.h"

#include <QButtonGroup>
#include <algorithm>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {
namespace {

const QString kAppConnectsTitle = QStringLiteral("Setup the application account");
// A list from the server is cut here; a user has a handful of accounts.
constexpr int kMaxSubAccounts = 500;

} // namespace

SelectAppConnects::SelectAppConnects(QString registrationId, QWidget *parent)
    : Screen(parent)
    , m_registrationId(std::move(registrationId))
{
    setObjectName(QStringLiteral("kxSelectAppConnects"));
    setProperty("kxScreen", true);
    // This entry is local, not from the server. onPressed recognises it by its id, and
    // loadSubAccounts keeps it at index 0.
    auto newEntry = ObjectModel::empty(QString::fromLatin1(kNewAccountId));
    newEntry->name = QStringLiteral("Create new account");
    m_entries << newEntry;

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    m_check = new QToolButton(this);
    m_check->setObjectName(QStringLiteral("kxAppConnectsCheck"));
    m_check->setAutoRaise(true);
    m_check->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
    auto paintCheck = [this] {
        m_check->setIcon(IconFont::icon(Icons::check, AppTheme::current().iconColor, SizeConfig::icon));
    };
    paintCheck();
    connect(&AppTheme::changes(), &ThemeChanges::themeChanged, m_check, paintCheck);
    connect(m_check, &QToolButton::clicked, this, [this] { spawn(this, onPressed()); });
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("kxAppBarSubTitle"));
    m_title->setTextFormat(Qt::PlainText);
    auto *bar = new KxAppBarSub(static_cast<QWidget *>(m_title), nullptr, false, {m_check}, nullptr, this);
    v->addWidget(bar);

    // Which application asks: the id its code carried.
    m_application = new QLabel(this);
    m_application->setObjectName(QStringLiteral("kxAppConnectsApplication"));
    m_application->setTextFormat(Qt::PlainText);
    m_application->setWordWrap(true);
    m_application->setContentsMargins(SizeConfig::gapLarge, SizeConfig::gapSmall, SizeConfig::gapLarge,
                                      SizeConfig::gapSmall);
    v->addWidget(m_application);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_list = new QWidget(scroll);
    m_list->setObjectName(QStringLiteral("kxAppConnectsList"));
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    scroll->setWidget(m_list);
    v->addWidget(scroll, 1);
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);

    // These calls need the labels, list, button group and check button created above.
    // loadSubAccounts also runs up to its first wait inside this constructor, so it must stay
    // last.
    retranslate();
    rebuildRows();
    updateCheck();
    spawn(this, loadSubAccounts());
}

SelectAppConnects::~SelectAppConnects() = default;

void SelectAppConnects::retranslate()
{
    m_title->setText(KxLocalization::trans(this, kAppConnectsTitle));
    m_application->setText(KxLocalization::trans(this, QStringLiteral("Application")) + QStringLiteral(": ")
                           + m_registrationId);
}

QWidget *SelectAppConnects::row(int index) const
{
    return index >= 0 && index < m_rowWidgets.size() ? m_rowWidgets.at(index) : nullptr;
}

// Button ids are entry indices; an id the group does not know gives nullptr.
QAbstractButton *SelectAppConnects::radio(int index) const { return m_group->button(index); }

void SelectAppConnects::select(int index)
{
    if (index < 0 || index >= m_entries.size()) return;
    m_selected = m_entries.at(index);
    // A click on the row has not checked the radio button yet, so it is done here. setChecked()
    // emits toggled but not clicked, so this does not call select() again.
    if (QAbstractButton *b = m_group->button(index); b && !b->isChecked()) b->setChecked(true);
    updateCheck();
}

// Holds at most one cover: a repeated true keeps the existing handle, and false drops it. Without
// an overlay the flag alone still blocks the check button.
void SelectAppConnects::setLoading(bool loading)
{
    m_loading = loading;
    if (!loading) {
        m_cover.reset();
    } else if (Overlay *overlay = Overlay::of(this); overlay && !m_cover) {
        m_cover = overlay->showLoading();
    }
    updateCheck();
}

void SelectAppConnects::updateCheck() { m_check->setEnabled(!m_loading && m_selected != nullptr); }

void SelectAppConnects::rebuildRows()
{
    // The buttons leave the group before their rows are deleted, so the ids are free for the new
    // ones.
    for (QAbstractButton *b : m_group->buttons()) m_group->removeButton(b);
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        // Deleting a row takes its label or tile and its radio button along. The stretch at the
        // end has no widget, and deleting nullptr does nothing.
        delete item->widget();
        delete item;
    }
    m_rowWidgets.clear();
    // Layout positions are not entry indices: three entries make three rows, two dividers and the
    // stretch, six items in all. That is why the rows are also kept in m_rowWidgets.
    for (int i = 0; i < m_entries.size(); ++i) {
        if (i > 0) {
            auto *divider = new QFrame(m_list);
            divider->setFrameShape(QFrame::NoFrame);
            divider->setObjectName(QStringLiteral("kxAppConnectsDivider"));
            m_rows->addWidget(divider);
        }
        auto *row = new QWidget(m_list);
        row->setObjectName(QStringLiteral("kxAppConnectsRow"));
        row->setCursor(Qt::PointingHandCursor);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(SizeConfig::gapLarge, SizeConfig::gapSmall, SizeConfig::gapLarge, SizeConfig::gapSmall);
        if (i == 0) {
            auto *badge = new QLabel(QStringLiteral("+"), row);
            badge->setObjectName(QStringLiteral("kxAppConnectsNewBadge"));
            badge->setAlignment(Qt::AlignCenter);
            badge->setFixedSize(SizeConfig::iconLarge, SizeConfig::iconLarge);
            h->addWidget(badge);
            auto *text = new QLabel(m_entries.at(0)->name, row);
            text->setTextFormat(Qt::PlainText);
            h->addWidget(text, 1);
        } else {
            ObjectListTileOptions options;
            options.customTap = true;
            auto *tile = new ObjectListTile(m_entries.at(i), options, row);
            // The tile lets the mouse through to the row, whose event filter makes the choice;
            // otherwise clicks on the tile would not reach it.
            tile->setAttribute(Qt::WA_TransparentForMouseEvents, true);
            h->addWidget(tile, 1);
        }
        auto *radio = new QRadioButton(row);
        radio->setObjectName(QStringLiteral("kxAppConnectsRadio"));
        // Compares the objects themselves, not their ids. The new-account entry survives a reload,
        // so choosing it does too.
        radio->setChecked(m_selected && m_selected == m_entries.at(i));
        m_group->addButton(radio, i);
        connect(radio, &QRadioButton::clicked, this, [this, i] { select(i); });
        h->addWidget(radio);
        row->installEventFilter(this);
        m_rows->addWidget(row);
        m_rowWidgets << row;
    }
    m_rows->addStretch(1);
}

bool SelectAppConnects::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // The cast pointer is only compared with the known rows, never dereferenced, so a watched
        // object that is no row just gives -1.
        const qsizetype index = m_rowWidgets.indexOf(static_cast<QWidget *>(watched));
        if (index >= 0) {
            select(int(index));
            return true;
        }
    }
    return Screen::eventFilter(watched, event);
}

QCoro::Task<> SelectAppConnects::loadSubAccounts()
{
    QPointer<SelectAppConnects> self(this);
    setLoading(true);
    const APIResult result = co_await GeneralAPI::instance().getSubAccountsRequest();
    // The screen may have been closed during the request; no member may be touched before this
    // check.
    if (!self) co_return;
    QList<ObjectModelPtr> accounts;
    // A failed request is not reported: the list then holds the new-account entry and, if known,
    // the user's own account.
    if (result.success) {
        const Json *list = json::find(result.data, "SubAccounts");
        if (list && list->is_array()) {
            for (const Json &map : *list) {
                if (accounts.size() >= kMaxSubAccounts) break;
                if (!map.is_object()) continue;
                // An entry that cannot be parsed is logged and skipped, so the others still show.
                try {
                    accounts << ObjectModel::fromJson(map);
                } catch (const std::exception &e) {
                    Utils::logError(QStringLiteral("SubAccounts: ") + QString::fromUtf8(e.what()));
                }
            }
        }
    }
    const ObjectModelPtr &me = Data::user();
    if (me && !me->objectID.isEmpty()) {
        // Ids are compared without regard to case, so "AB12" from the server and "ab12" here do
        // not give two rows for one account.
        const bool listed = std::any_of(accounts.begin(), accounts.end(), [&me](const ObjectModelPtr &o) {
            return o->objectID.compare(me->objectID, Qt::CaseInsensitive) == 0;
        });
        // Added after the cut, so the list can reach 502 entries: 500 from the server, the user's
        // own and the new-account one.
        if (!listed) accounts.prepend(me);
    }
    // Everything but entry 0 is replaced. The constructor put that entry in and nothing removes
    // it, so begin() + 1 is valid.
    m_entries.erase(m_entries.begin() + 1, m_entries.end());
    m_entries << accounts;
    rebuildRows();
    setLoading(false);
}

QCoro::Task<> SelectAppConnects::onPressed()
{
    // Checked here as well as by the button's enabled state, so a second call during a request
    // sends nothing.
    if (m_loading || !m_selected) co_return;
    QPointer<SelectAppConnects> self(this);
    setLoading(true);
    std::optional<QString> accountId;
    // For the new-account entry no id is passed at all, rather than the local marker "new".
    if (m_selected->objectID != QLatin1String(kNewAccountId)) accountId = m_selected->objectID;
    const APIResult result =
        co_await GeneralAPI::instance().applicationCreateAppConnectRequest(m_registrationId, accountId);
    if (!self) co_return;
    setLoading(false);
    // The desktop's toasts take no follow-up: the screen closes once the toast is up.
    if (result.success) {
        AlertHelper::showSuccess(QStringLiteral("Setup the application account success"));
    } else {
        AlertHelper::showError(result.message);
    }
    // Reached after a failure too: the error is shown and the screen closes, so another try means
    // opening it again.
    closeScreen();
}

void SelectAppConnects::closeScreen()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator || !navigator->canPop()) return;
    // Finishes the route only if it shows this screen, leaving alone one that has since taken its
    // place.
    if (RoutePtr route = Routes::routeOf(navigator, this); route && route->widget() == this)
        Navigator::finishRoute(navigator, route, QVariant());
}

} // namespace kx
