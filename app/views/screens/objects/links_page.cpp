#include "views/screens/objects/links_page.h"

#include "blocs/object_list/links_bloc.h"
#include "locale/kx_localization.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "models/object_model.h"
#include "views/lists/object_list_model.h"
#include "views/lists/object_pager.h"
#include "views/widgets/list_view/list_view_object.h"

#include <QLabel>
#include <QTabBar>
#include <QVBoxLayout>

namespace kx {
namespace {

class LinkRows : public ObjectListModel {
public:
    explicit LinkRows(QObject *parent)
        : ObjectListModel(nullptr, 1, parent)
    {}

protected:
    QVariant rowData(const ObjectModel &object, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(object.name) : QVariant();
    }
};

} // namespace

LinksPage::LinksPage(QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::make_unique<LinksBloc>())
    , m_tabs(new QTabBar(this))
    , m_model(new LinkRows(this))
    , m_list(new ListViewObject(m_model, {}, this))
    , m_empty(new QLabel(this))
{
    setObjectName(QStringLiteral("kxLinksPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tabs->setObjectName(QStringLiteral("kxLinkTabs"));
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(false);
    layout->addWidget(m_tabs);
    layout->addWidget(m_list, 1);
    m_empty->setObjectName(QStringLiteral("kxListEmpty"));
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->hide();
    layout->addWidget(m_empty);

    m_bloc->listen([this](const ObjectListState &state) { showState(state); });
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        if (m_filling || index < 0) return;
        m_bloc->add(ChangeTabObjectListEvent{{}, m_tabs->tabData(index).toString()});
    });
    connect(m_list, &ListViewObject::loadMore, this, [this] { m_bloc->add(FetchMoreObjectListEvent{}); });
    m_list->setActionHandler(
        [this](ActionType action, QList<ObjectModelPtr> objects, ObjectModelPtr object) -> QCoro::Task<> {
            SwipeActionObjectListEvent event;
            event.action = action;
            event.objects = std::move(objects);
            event.object = std::move(object);
            event.context = this;
            m_bloc->add(std::move(event));
            co_return;
        });
    fillTabs();
    const auto &auth = Data::authInfo();
    const bool synced = Data::syncedStatus().value(QStringLiteral("SCREEN.CONTACT_LIST"));
    if (auth && auth->isAuthToken() && !synced)
        m_bloc->add(FetchObjectListEvent{{}, true});
    else
        m_bloc->add(FetchObjectListEvent{{}, false});
}

LinksPage::~LinksPage() { m_bloc->closeBloc(); }

void LinksPage::fillTabs()
{
    const QStringList labels = m_bloc->getTabs();
    QStringList have;
    for (int i = 0; i < m_tabs->count(); ++i) have << m_tabs->tabData(i).toString();
    if (have == labels) return;
    m_filling = true;
    const QString current =
        m_tabs->currentIndex() >= 0 ? m_tabs->tabData(m_tabs->currentIndex()).toString() : QString();
    while (m_tabs->count() > 0) m_tabs->removeTab(0);
    // The chosen tab stays chosen; else the first tab of the list shown.
    int chosen = -1;
    for (const QString &label : labels) {
        const int i = m_tabs->addTab(KxLocalization::trans(this, label));
        m_tabs->setTabData(i, label);
        if (label == current && LinksBloc::mapTabToScreen(label) == m_bloc->currentScreen()) chosen = i;
        if (chosen < 0 && LinksBloc::mapTabToScreen(label) == m_bloc->currentScreen()) chosen = i;
    }
    if (chosen >= 0) m_tabs->setCurrentIndex(chosen);
    m_filling = false;
}

void LinksPage::showState(const ObjectListState &state)
{
    if (state.kind == ObjectListState::Kind::Loaded) {
        m_model->setObjects(state.objects);
        fillTabs();
    }
    if (state.kind == ObjectListState::Kind::Empty && m_bloc->currentScreen() == SCREEN::FILES) m_model->setObjects({});
    const bool empty = m_model->rowCount() == 0 && state.kind != ObjectListState::Kind::Loading;
    m_empty->setText(KxLocalization::trans(this, QStringLiteral("Nothing here yet")));
    m_empty->setVisible(empty);
}

} // namespace kx
