#include "views/screens/objects/object_list_page.h"

#include "blocs/object_list/object_list_bloc.h"
#include "locale/kx_localization.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "models/object_model.h"
#include "spawn.h"
#include "views/lists/object_list_model.h"
#include "views/lists/object_pager.h"
#include "views/widgets/list_view/list_view_object.h"
#include "views/widgets/others/refresh_loading.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kx {
namespace {

class ListRows : public ObjectListModel {
public:
    explicit ListRows(QObject *parent)
        : ObjectListModel(nullptr, 1, parent)
    {}

protected:
    QVariant rowData(const ObjectModel &object, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(object.name) : QVariant();
    }
};

ObjectListTileOptions tileOptions(SCREEN screen)
{
    ObjectListTileOptions options;
    options.showTime = screen == SCREEN::CHAT_LIST;
    options.showUnread = screen == SCREEN::CHAT_LIST;
    options.showReactionInfo = screen == SCREEN::CHAT_LIST;
    options.showAvatarOwner = screen == SCREEN::MOMENT_LIST;
    return options;
}

} // namespace

ObjectListPage::ObjectListPage(SCREEN screen, QWidget *parent)
    : ObjectListPage(screen, std::nullopt, true, parent)
{}

ObjectListPage::ObjectListPage(SCREEN screen, std::optional<ObjectListTileOptions> options, bool start, QWidget *parent)
    : QWidget(parent)
    , m_bloc(new ObjectListBloc(screen, this))
    , m_model(new ListRows(this))
    , m_retry(new QPushButton(this))
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("kxObjectListPage"));
    // The list is made inside its wrapper, where it stays: a widget that moves is styled again.
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    m_loading = new RefreshLoading(holder, false, Qt::AlignTop | Qt::AlignHCenter, this);
    m_list = new ListViewObject(m_model, options.value_or(tileOptions(screen)), holder);
    column->addWidget(m_list);
    // Inside the wrapper: a page that refreshes is refreshed from an empty list too.
    m_empty = new QLabel(holder);
    auto *layout = m_layout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_loading, 1);
    m_empty->setObjectName(QStringLiteral("kxListEmpty"));
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setAlignment(Qt::AlignCenter);
    column->addWidget(m_empty);
    m_retry->setObjectName(QStringLiteral("kxListRetry"));
    layout->addWidget(m_retry, 0, Qt::AlignHCenter);

    // Which actions a row offers depends on the list it is in (Pin only on some).
    m_list->setFeatureFlag([screen](const ObjectModel &o) { return ItemFeatureFlag::fromObject(o, screen); });
    m_list->setActionHandler(
        [this](ActionType action, QList<ObjectModelPtr> objects, ObjectModelPtr object) -> QCoro::Task<> {
            QPointer<ObjectListPage> self(this);
            co_await m_bloc->swipeAction(this, action, std::move(objects), std::move(object));
            if (self) self->m_list->closeAllSlidable();
        });
    connect(m_list, &ListViewObject::loadMore, this, [this] { requestMore(); });
    connect(m_retry, &QPushButton::clicked, this, [this] { spawn(this, m_bloc->loadPagingMore()); });
    connect(m_bloc, &ObjectListBloc::eventRaised, this, [this](ObjectListEvent event) {
        m_loading->setLoading(event == ObjectListEvent::Loading);
        showState();
    });
    if (!start) return;

    const QString synced = QStringLiteral("SCREEN.") + m_bloc->listName();
    // The list counts as synced once a page came: a failed first load is
    // asked for again the next time the page is made.
    connect(m_bloc, &ObjectListBloc::eventRaised, this, [this, synced](ObjectListEvent event) {
        if (event == ObjectListEvent::Changed && !m_bloc->isLoadingPage() && !m_bloc->pageFailed()
            && m_bloc->objectListID())
            Data::syncedStatus()[synced] = true;
    });
    showState();
    // Signed out there is no list to ask for: the cache is all there is.
    const auto &auth = Data::authInfo();
    if (auth && auth->isAuthToken()) spawn(this, m_bloc->initState(!Data::syncedStatus().value(synced)));
}

ObjectListPage::~ObjectListPage() { m_bloc->dispose(); }

void ObjectListPage::requestMore() { spawn(this, m_bloc->loadPagingMore()); }

void ObjectListPage::showState()
{
    showRows(m_bloc->shownObjects(), KxLocalization::trans(this, QStringLiteral("Nothing here yet")));
}

void ObjectListPage::showRows(const QList<ObjectModelPtr> &objects, const QString &emptyText)
{
    m_model->setObjects(objects);
    const bool failed = m_bloc->pageFailed();
    m_retry->setText(KxLocalization::trans(this, QStringLiteral("Retry")));
    m_retry->setVisible(failed);
    const bool empty = objects.isEmpty();
    m_empty->setText(failed ? KxLocalization::trans(this, QStringLiteral("The list could not be loaded")) : emptyText);
    const bool showEmpty = failed || (empty && !m_bloc->isLoadingPage());
    m_empty->setVisible(showEmpty);
    // An empty list gives its room to the text, which then sits in the middle.
    const bool listShown = !(empty && showEmpty);
    m_list->setVisible(listShown);
    m_loading->show();
    if (auto *box = qobject_cast<QVBoxLayout *>(m_list->parentWidget()->layout()))
        box->setStretchFactor(m_empty, listShown ? 0 : 1);
}

void ObjectListPage::setRefreshable()
{
    m_loading->setScrollArea(m_list->view());
    m_loading->setRefreshable(true);
    // F5 anywhere on the page, also on an empty list that has nothing to
    // focus: a click on the page gives it the keys.
    m_loading->setKeyScope(this);
    setFocusPolicy(Qt::ClickFocus);
    // The ring turns until the list has come back.
    connect(m_bloc, &ObjectListBloc::eventRaised, this, [this](ObjectListEvent event) {
        if (event != ObjectListEvent::Loading && !m_bloc->isLoadingPage() && m_loading->isRefreshing())
            m_loading->finishRefresh();
    });
}

} // namespace kx
