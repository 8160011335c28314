/*
 * Shows the comments, views, likes and dislikes of one object in tabs, and lets the user like,
 * dislike or switch feedback. For each kind of reaction ObjectReactorsState pages entries from the
 * server and emits changed(), ObjectReactorsModel turns them into rows, and ObjectReactors
 * displays them. ObjectReactions makes a tab's contents when first shown, sends reactions to the
 * server and then reloads the lists concerned. Its m_object can be shared with lists elsewhere, so
 * a count written to it shows there too. Once the comment thread has counted, its number outranks
 * the server's.
 */
#include "views/screens/objects/object_reactions.h"
#include "spawn.h"

#include "config/action_type.h"
#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "helpers/data_helper.h"
#include "locale/kx_localization.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/object_model.h"
#include "platform/icon_font.h"
#include "platform/navigator.h"
#include "registry.h"
#include "services/conversation_service.h"
#include "services/object_reaction_service.h"
#include "services/object_service.h"
#include "views/lists/object_pager.h"
#include "views/screens/objects/object_comments.h"
#include "views/widgets/list_view/list_view_object.h"
#include "views/widgets/object/object_list_tile.h"
#include "views/widgets/others/kx_switch.h"
#include "views/widgets/others/refresh_loading.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace kx {

// --- plan ---------------------------------------------------------------

bool ObjectReactionsPlan::managesFeedback(const ObjectModel &object, const QString &myId,
                                          const ConversationModel *conversation)
{
    // Without a user nothing can be managed. The check must come first: an empty id would equal
    // the empty owner of an object that has none.
    if (myId.isEmpty()) return false;
    if (object.objectOwnerID.compare(myId, Qt::CaseInsensitive) == 0) return true;
    if (object.objectTypeID == ObjectTypes::User && object.objectID.compare(myId, Qt::CaseInsensitive) == 0)
        return true;
    // A channel whose conversation is not at hand comes with a null pointer and counts as not
    // owned.
    return object.isChatChannel() && conversation && conversation->isOwner();
}

// Three outcomes: a manager with feedback off sees the switch row alone; a manager with feedback
// at 1 sees the row, tabs and buttons; anyone else sees tabs and buttons without the row, whatever
// enableFeedback says.
ObjectReactionsPlan::Layout ObjectReactionsPlan::layout(bool manages, qint64 enableFeedback)
{
    Layout l;
    l.feedbackRow = manages;
    const bool onlySwitch = manages && enableFeedback != 1;
    l.tabs = !onlySwitch;
    l.reactionButtons = !onlySwitch;
    return l;
}

// Merges a page into the list with one entry per user, the entry already listed winning, then
// sorts oldest first. A at 10 and C at 30, given B at 20 and A at 40, become A 10, B 20, C 30. The
// stable sort keeps entries of equal time in their order, so rows do not jump between pages.
void ObjectReactionsPlan::repairItemList(std::vector<ObjectReaction> &items, const std::vector<ObjectReaction> &page)
{
    for (const ObjectReaction &r : page) {
        const bool listed = std::any_of(items.begin(), items.end(), [&](const ObjectReaction &have) {
            return have.reactionUserID == r.reactionUserID;
        });
        if (!listed) items.push_back(r);
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const ObjectReaction &a, const ObjectReaction &b) { return a.reactionTime < b.reactionTime; });
}

// --- one reactor list -----------------------------------------------------

ObjectReactorsState::ObjectReactorsState(QString objectId, QString reactionTypeId, QObject *parent)
    : QObject(parent)
    , m_object(std::move(objectId))
    , m_type(std::move(reactionTypeId))
{}

// Shows cached reactions at once, then asks for the first page without a reload, so the answer is
// merged into the rows already shown instead of replacing them.
void ObjectReactorsState::start()
{
    const auto cached = Registry::instance().reactions().getObjectReactionList(m_object, m_type);
    if (!cached.empty()) {
        ObjectReactionsPlan::repairItemList(m_items, cached);
        Q_EMIT changed();
    }
    spawn(this, refreshList(false));
}

QCoro::Task<> ObjectReactorsState::refreshList(bool reload)
{
    QPointer<ObjectReactorsState> self(this);
    if (reload) {
        // Makes answers still under way stale. A page asked for under generation 3 finds 4 when it
        // returns and is dropped, so it cannot add old entries to the emptied list.
        ++m_generation;
        m_skip = 0;
        m_ended = false;
        m_items.clear();
    }
    const quint64 generation = m_generation;
    m_loading = true;
    // Announced before the wait: listeners show the indicator and, after a reload, the emptied
    // list.
    Q_EMIT changed();
    const auto page = co_await Registry::instance().reactions().serverGetListReactionRequest(m_object, m_type, m_skip);
    // A stale answer leaves m_loading set on purpose, since the newer request is still running and
    // clears it when it ends.
    if (!self || generation != m_generation) co_return;
    if (page.failed()) AlertHelper::showError(*page.error);
    // A refused page counts as an empty one: paging stops until a refresh.
    if (!page.value.empty()) {
        // Moves on by a whole page however many entries came. A short page is not taken as the
        // last one; the end is known when a page comes back empty.
        m_skip += kPageSize;
        m_more = true;
        ObjectReactionsPlan::repairItemList(m_items, page.value);
    } else {
        m_ended = true;
    }
    m_loading = false;
    Q_EMIT changed();
}

// The one way to the next page, reached from the list's loadMore and from the model's fetchMore.
// The guards let just one request through when both ask.
void ObjectReactorsState::scrolledToEnd()
{
    if (!m_more || m_ended || m_loading) return;
    // Dropped before the request starts and raised again by a page with entries, so a further
    // scroll signal in between asks for nothing.
    m_more = false;
    spawn(this, refreshList(false));
}

// Turns the indicator on without a request: react() calls it while the reaction is being sent, and
// the reload that follows turns it off. Until then scrolledToEnd() asks for no page.
void ObjectReactorsState::showLoading()
{
    if (m_loading) return;
    m_loading = true;
    Q_EMIT changed();
}

void ObjectReactorsState::stopLoading()
{
    if (!m_loading) return;
    m_loading = false;
    Q_EMIT changed();
}

// --- rows -----------------------------------------------------------------

ObjectReactorsModel::ObjectReactorsModel(ObjectReactorsState *state, QObject *parent)
    : ObjectListModel(nullptr, ObjectReactorsState::kPageSize, parent)
    , m_state(state)
{
    connect(state, &ObjectReactorsState::changed, this, &ObjectReactorsModel::sync);
    // A reacting user's object is fetched as its page is stored.
    connect(&Registry::instance().bus(), &ChangeBus::objectChanged, this, [this](const ObjectModelPtr &object) {
        // Concerns a user who has reacted but has no row yet because the object was missing when
        // sync() ran. Changes to other objects are passed over.
        if (object && rowOf(object->objectID) < 0 && m_times.contains(object->objectID)) sync();
    });
    // The state may hold entries already, and no changed() would come for those.
    sync();
}

// A flat list: a valid parent is a row and has no children. The other conditions match those in
// scrolledToEnd(), so the view is not promised rows that no request would bring.
bool ObjectReactorsModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_state->hasMore() && !m_state->isEnded() && !m_state->isLoading();
}

void ObjectReactorsModel::fetchMore(const QModelIndex &parent)
{
    if (canFetchMore(parent)) m_state->scrolledToEnd();
}

// Gives 0 for a user not among the reactions.
qint64 ObjectReactorsModel::reactionTime(const QString &objectId) const { return m_times.value(objectId); }

QVariant ObjectReactorsModel::rowData(const ObjectModel &object, int role) const
{
    return role == Qt::DisplayRole ? QVariant(object.name) : QVariant();
}

// Rebuilds all rows from the state's items, in their order. It may be re-entered from
// setObjects(); the inner call then only leaves a note in m_again, and the outer loop reads the
// state afresh.
void ObjectReactorsModel::sync()
{
    // A view told of new rows may ask for the next page at once, which
    // changes the state again: that change is applied after this one.
    if (m_syncing) {
        m_again = true;
        return;
    }
    m_syncing = true;
    do {
        m_again = false;
        QList<ObjectModelPtr> rows;
        m_times.clear();
        ObjectService &objects = Registry::instance().objects();
        for (const ObjectReaction &r : m_state->items()) {
            // Stored for every reaction, even one whose user is not cached: the objectChanged
            // handler recognises late arrivals by it. The times are complete before setObjects(),
            // so rows drawn during that call find theirs.
            m_times.insert(r.reactionUserID, r.reactionTime);
            if (ObjectModelPtr user = objects.get(r.reactionUserID)) rows.append(user);
        }
        setObjects(rows);
    } while (m_again);
    m_syncing = false;
}

ObjectReactors::ObjectReactors(const QString &objectId, const QString &reactionTypeId, QWidget *parent)
    : QWidget(parent)
    , m_state(new ObjectReactorsState(objectId, reactionTypeId, this))
    , m_model(new ObjectReactorsModel(m_state, this))
{
    setObjectName(QStringLiteral("kxObjectReactors"));
    ObjectListTileOptions options;
    options.showTime = true;
    options.showDistance = true;
    options.showAddContact = true;
    options.showAvatarOwner = true;
    options.avatarSize = SizeConfig::icon;
    m_list = new ListViewObject(m_model, options, this);
    // Rows carry the time of the reaction, which the user's object does not know, so it is looked
    // up in the model by id.
    m_list->setTimestamp([this](const ObjectModelPtr &user) { return m_model->reactionTime(user->objectID); });
    m_refresh = new RefreshLoading(m_list, true, Qt::AlignTop | Qt::AlignHCenter, this);
    m_refresh->setRefreshable(true);
    m_refresh->setScrollArea(m_list->view());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(SizeConfig::gapLarge, SizeConfig::gapSmall, SizeConfig::gapLarge, SizeConfig::gapSmall);
    layout->addWidget(m_refresh);

    connect(m_list, &ListViewObject::loadMore, m_state, &ObjectReactorsState::scrolledToEnd);
    // Runs under the state, which holds the list and its generation; a reload requested while a
    // page is loading overrides that page.
    connect(m_refresh, &RefreshLoading::refreshRequested, m_state,
            [this] { spawn(m_state, m_state->refreshList(true)); });
    connect(m_state, &ObjectReactorsState::changed, this, [this] {
        m_refresh->setLoading(m_state->isLoading());
        // The pull gesture ends when loading does. The state emits changed() for starts as well,
        // hence the check on isLoading().
        if (!m_state->isLoading() && m_refresh->isRefreshing()) m_refresh->finishRefresh();
    });
    // Started last: with cached reactions it emits changed() at once, and the connections above
    // must be there to receive it.
    m_state->start();
}

// --- the screen -------------------------------------------------------------

namespace {

// The button comes without an icon: applyTheme() and paintReactionButtons() set it, so a change of
// theme can redraw it.
QToolButton *reactionsBarButton(const char *name, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoRaise(true);
    b->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
    return b;
}

// In tab order, which the counts in retranslate() and the reaction types in showTab() follow as
// well. Kept untranslated, as the text is translated each time the tabs are labelled.
const char *const kReactionTabLabels[] = {"Comments", "Views", "Likes", "Dislikes"};

} // namespace

// A null object is replaced by an empty one, so the code below can use m_object unchecked; with
// its empty id reloadCounts() ends early. The widgets are built first, then texts, icons, first
// tab and layout are applied, and requests to the server start last.
ObjectReactions::ObjectReactions(std::shared_ptr<ObjectModel> object, int initialIndex,
                                 std::optional<ActionType> actionType, QWidget *parent)
    : FramedScreen(parent)
    , m_object(object ? std::move(object) : ObjectModel::empty())
    , m_body(new QWidget)
{
    setObjectName(QStringLiteral("kxObjectReactions"));
    m_body->setParent(this);
    m_body->setObjectName(QStringLiteral("kxObjectReactionsBody"));
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    ObjectListTileOptions headerOptions;
    headerOptions.avatarSize = SizeConfig::iconSmall;
    headerOptions.showAvatarOwner = true;
    headerOptions.hideSubtitle = true;
    // The header: its own way back, then the object as its title.
    auto *headerRow = new QWidget(m_body);
    headerRow->setObjectName(QStringLiteral("kxObjectReactionsHeaderRow"));
    auto *headerLayout = new QHBoxLayout(headerRow);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(0);
    m_back = reactionsBarButton("kxObjectReactionsBack", headerRow);
    m_back->setFocusPolicy(Qt::NoFocus);
    headerLayout->addWidget(m_back, 0, Qt::AlignVCenter);
    m_header = new ObjectListTile(m_object, headerOptions, headerRow);
    m_header->setObjectName(QStringLiteral("kxObjectReactionsHeader"));
    headerLayout->addWidget(m_header, 1);
    headerRow->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    column->addWidget(headerRow);

    m_feedbackRow = new QWidget(m_body);
    m_feedbackRow->setObjectName(QStringLiteral("kxFeedbackRow"));
    m_feedbackRow->setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(m_feedbackRow);
    row->setContentsMargins(SizeConfig::gapLarge, SizeConfig::gapTiny, SizeConfig::gapLarge, SizeConfig::gapTiny);
    row->setSpacing(SizeConfig::gapSmall);
    m_notesIcon = new QLabel(m_feedbackRow);
    row->addWidget(m_notesIcon);
    auto *text = new QLabel(m_feedbackRow);
    text->setObjectName(QStringLiteral("kxFeedbackText"));
    text->setTextFormat(Qt::PlainText);
    row->addWidget(text, 1);
    m_switch = new KxSwitch(m_feedbackRow);
    m_switch->setObjectName(QStringLiteral("kxFeedbackSwitch"));
    row->addWidget(m_switch);
    m_feedbackRow->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    column->addWidget(m_feedbackRow);

    m_tabs = new QTabBar(m_body);
    m_tabs->setObjectName(QStringLiteral("kxReactionTabs"));
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(false);
    m_tabs->setUsesScrollButtons(true);
    // Empty for now: retranslate() writes the labels together with the counts.
    for (int i = 0; i < 4; ++i) m_tabs->addTab(QString());
    column->addWidget(m_tabs);
    m_pages = new QStackedWidget(m_body);
    // Blank placeholders, so each tab has a page at its index until showTab() puts the real
    // contents there.
    for (int i = 0; i < 4; ++i) m_pages->addWidget(new QWidget(m_pages));
    column->addWidget(m_pages, 1);
    // With the tabs hidden the rows above stay at the top.
    column->addStretch(0);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_body);

    FrameOptions options;
    options.title = DataHelper::getDisplayName(m_object->objectID, m_object->objectTypeID, m_object->name);
    options.margin = QMargins();
    options.object = m_object;
    setFrameOptions(std::move(options));

    connect(m_switch, &KxSwitch::toggled, this, [this](bool on) { setFeedback(on); });
    connect(m_back, &QToolButton::clicked, this, [this] {
        Navigator *navigator = Registry::instance().navigatorOf(this);
        // Without a navigator, or with nothing beneath this screen, the button does nothing.
        if (!navigator || !navigator->canPop()) return;
        if (QWidget *focused = QApplication::focusWidget()) focused->clearFocus();
        navigator->pop();
    });
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) { showTab(index); });
    // Refreshed counts, from wherever they come.
    onBus(&ChangeBus::objectChanged, [this](const ObjectModelPtr &o) {
        // A different copy of the same object brings a new setting. While a change made here
        // awaits its answer it is ignored, or an older stored value would flip the switch back
        // under the user's hand.
        if (o && o != m_object && o->objectID == m_object->objectID && o->enableFeedback != m_object->enableFeedback
            && m_pendingFeedback == 0) {
            m_object->enableFeedback = o->enableFeedback;
            rebuild();
        }
    });

    // A list holding this same object takes in the server's copies as they
    // are stored, the older figure of comments too: the thread's count stands.
    Registry::instance().bus().listen(&ChangeBus::objectChanged, this, [this](const ObjectModelPtr &changed) {
        if (!changed || !m_threadCounted || changed->objectID != m_object->objectID) return;
        // Equal already means no relabelling; otherwise the stored copy has overwritten the shared
        // object and the thread's number is written back.
        if (m_object->commentCount == m_threadCount) return;
        m_object->commentCount = m_threadCount;
        retranslate();
    });

    retranslate();
    applyTheme();
    // Any index leads to an existing tab: 7 becomes 3 and -1 becomes 0.
    const int first = std::clamp(initialIndex, 0, 3);
    {
        // Blocked so that showTab() does not run yet: it depends on whether the tabs are hidden,
        // which rebuild() decides below before calling it.
        const QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(first);
    }
    rebuild();
    spawn(this, open(actionType));
}

// Sends the like or dislike the screen was opened with, then reads the counts. Any other action,
// or none, goes straight to the counts.
QCoro::Task<> ObjectReactions::open(std::optional<ActionType> actionType)
{
    QPointer<ObjectReactions> self(this);
    // The counts are read after the reaction asked for: read alongside, an
    // answer from before it could put the old counts back.
    if (actionType == ActionType::Like || actionType == ActionType::Dislike) {
        co_await react(actionType == ActionType::Like);
        if (!self) co_return;
    }
    co_await reloadCounts();
}

ObjectReactions::~ObjectReactions() = default;

bool ObjectReactions::managesFeedback() const
{
    const auto &me = Data::user();
    const QString myId = me ? me->objectID : QString();
    ConversationModelPtr conversation;
    // Looked up for channels alone, the one case in which the plan consults a conversation.
    if (m_object->isChatChannel()) conversation = Registry::instance().conversations().getById(m_object->objectID);
    return ObjectReactionsPlan::managesFeedback(*m_object, myId, conversation.get());
}

// Lists are stored without the comments tab, so Likes, tab 2, is m_lists[1]. Gives null for the
// comments tab, for an index outside the range and for a list not made yet; callers have to check.
ObjectReactors *ObjectReactions::reactors(int tab) const
{
    return tab >= ObjectReactionsPlan::ViewsTab && tab <= ObjectReactionsPlan::DislikesTab ? m_lists[tab - 1].data()
                                                                                           : nullptr;
}

// Also called whenever a count changes, because the numbers are part of the tab texts, as in
// "Likes (5)".
void ObjectReactions::retranslate()
{
    m_feedbackRow->findChild<QLabel *>(QStringLiteral("kxFeedbackText"))
        ->setText(KxLocalization::trans(this, QStringLiteral("Enable feedback")));
    const qint64 counts[] = {m_object->commentCount, m_object->viewCount, m_object->likeCount, m_object->dislikeCount};
    for (int i = 0; i < 4; ++i)
        m_tabs->setTabText(i, KxLocalization::trans(this, QString::fromLatin1(kReactionTabLabels[i]))
                                  + QStringLiteral(" (") + QString::number(counts[i]) + QLatin1Char(')'));
    setTitle(DataHelper::getDisplayName(m_object->objectID, m_object->objectTypeID, m_object->name));
}

// Icons are rendered in the theme's colour, so they are made anew here; a style change alone would
// leave the old pictures.
void ObjectReactions::applyTheme()
{
    // The theme's icon colour, faded: readable on either page colour.
    QColor ink = AppTheme::current().iconColor;
    ink.setAlphaF(0.38);
    m_notesIcon->setPixmap(
        IconFont::icon(IconsOutlined::speaker_notes, ink, SizeConfig::icon).pixmap(SizeConfig::icon, SizeConfig::icon));
    m_back->setIcon(IconFont::icon(IconsOutlined::navigate_before, AppTheme::current().iconColor, SizeConfig::icon));
    paintReactionButtons();
}

void ObjectReactions::paintReactionButtons()
{
    const QColor ink = AppTheme::current().iconColor;
    // Either button is absent while the layout hides the reactions.
    if (m_like) m_like->setIcon(IconFont::icon(IconsOutlined::thumb_up, ink, SizeConfig::icon));
    if (m_dislike) m_dislike->setIcon(IconFont::icon(IconsOutlined::thumb_down, ink, SizeConfig::icon));
}

// Brings every visible part in line with m_object and may be called repeatedly. The tabs'
// visibility is set before showTab(), which makes no contents while they are hidden.
void ObjectReactions::rebuild()
{
    const auto l = ObjectReactionsPlan::layout(managesFeedback(), m_object->enableFeedback);
    m_feedbackRow->setVisible(l.feedbackRow);
    {
        // Setting the switch from code must not come back through toggled() as a wish of the user
        // and be sent to the server.
        const QSignalBlocker block(m_switch);
        m_switch->setChecked(m_object->enableFeedback == 1);
    }
    m_tabs->setVisible(l.tabs);
    m_pages->setVisible(l.tabs);
    showReactionButtons(l.reactionButtons);
    if (l.tabs) showTab(m_tabs->currentIndex());
    retranslate();
}

void ObjectReactions::showReactionButtons(bool shown)
{
    // The two buttons are made and dropped together, so m_like stands for both. Without this check
    // each rebuild() would replace them.
    if (shown == bool(m_like)) return;
    if (!shown) {
        // The frame deletes the actions it no longer gets.
        setAppBarActions({});
        m_like = nullptr;
        m_dislike = nullptr;
        return;
    }
    m_like = reactionsBarButton("kxReactionLike", this);
    m_dislike = reactionsBarButton("kxReactionDislike", this);
    paintReactionButtons();
    connect(m_like, &QToolButton::clicked, this, [this] { spawn(this, react(true)); });
    connect(m_dislike, &QToolButton::clicked, this, [this] { spawn(this, react(false)); });
    setAppBarActions({m_like, m_dislike});
}

void ObjectReactions::showTab(int index)
{
    // QTabBar reports -1 when it has no current tab.
    if (index < 0) return;
    m_pages->setCurrentIndex(index);
    // A tab's contents are made when it is first shown, and kept.
    if (m_tabs->isHidden()) return;
    if (index == ObjectReactionsPlan::CommentsTab) {
        // Opened by id alone: the thread is known once the object is.
        if (m_comments || m_object->objectTypeID.isEmpty()) return;
        m_comments = new ObjectComments(m_object, m_pages);
        QWidget *old = m_pages->widget(index);
        // The new page goes in at the placeholder's index and pushes it one further, where it is
        // then removed; the pages of the other tabs keep their indexes.
        m_pages->insertWidget(index, m_comments);
        old->deleteLater();
        m_pages->removeWidget(old);
        // Needed again: inserting at the current index makes QStackedWidget keep showing the old
        // page, so the new one has to be chosen explicitly.
        m_pages->setCurrentIndex(index);
        connect(m_comments, &ObjectComments::countChanged, this, [this](int n) {
            // After the current frame, as the thread's redraw has finished.
            QTimer::singleShot(0, this, [this, n] { commentCount(n); });
        });
        return;
    }
    if (m_lists[index - 1]) return;
    // In the order of m_lists, one less than the tab: tab 3 takes types[2], the dislikes.
    static const QLatin1String types[] = {ReactionTypes::View, ReactionTypes::Like, ReactionTypes::Dislike};
    auto *list = new ObjectReactors(m_object->objectID, types[index - 1], m_pages);
    m_lists[index - 1] = list;
    QWidget *old = m_pages->widget(index);
    m_pages->insertWidget(index, list);
    m_pages->removeWidget(old);
    old->deleteLater();
    m_pages->setCurrentIndex(index);
}

// Applies the change to the object and the screen at once, then asks the server. Values other than
// 1 count as off, so a toggle that matches the present state sends nothing.
void ObjectReactions::setFeedback(bool on)
{
    const qint64 wanted = on ? 1 : 0;
    if ((m_object->enableFeedback == 1) == on) return;
    // Keeps the exact number, not just on or off, so a refusal restores what was there.
    const qint64 before = m_object->enableFeedback;
    m_object->enableFeedback = wanted;
    rebuild();
    // A counter and not a flag: with two quick toggles, the first answer must not lift the
    // protection while the second is still out.
    ++m_pendingFeedback;
    // The switch shows what the server agreed to: a refusal puts it back.
    spawn(this, [](QPointer<ObjectReactions> self, QString id, bool on, qint64 before) -> QCoro::Task<> {
        // The id and values came as arguments and live in the coroutine's own frame. Captures
        // would belong to the lambda object, which is gone while this still waits.
        const auto answer = co_await Registry::instance().reactions().setEnableFeedback(id, on);
        if (answer.failed()) AlertHelper::showError(*answer.error);
        if (!self) co_return;
        --self->m_pendingFeedback;
        // Undone only if the object still holds what this request set. If switching on is refused
        // after the user has switched off again, the value is 0, not 1, and stays.
        if (answer.failed() && self->m_object->enableFeedback == (on ? 1 : 0)) self->m_object->enableFeedback = before;
        // An earlier answer may have written the shared object meanwhile.
        self->rebuild();
    }(this, m_object->objectID, on, before));
}

// Shows the tab concerned, sends the reaction, takes over the counts from the answer and reloads
// both lists, since one reaction can change both numbers.
QCoro::Task<> ObjectReactions::react(bool like)
{
    QPointer<ObjectReactions> self(this);
    const int tab = like ? ObjectReactionsPlan::LikesTab : ObjectReactionsPlan::DislikesTab;
    // Changing the tab runs showTab(), which makes the list if need be, so the lookup in the next
    // step can find it.
    m_tabs->setCurrentIndex(tab);
    if (ObjectReactors *list = reactors(tab)) list->state()->showLoading();
    const auto answer = co_await Registry::instance().reactions().setLikeDislike(m_object->objectID, like);
    // Comes before the check on self: the user learns of a failure even when the screen has been
    // closed meanwhile.
    if (answer.failed()) AlertHelper::showError(*answer.error);
    if (!self) co_return;
    // A refused reaction brings no counts, so the old ones stay; the lists below are reloaded all
    // the same, which ends the indicator from showLoading().
    if (answer.value) {
        m_object->likeCount = answer.value->likeCount;
        m_object->dislikeCount = answer.value->dislikeCount;
        retranslate();
    }
    // Both lists are read again, also for an object not cached here: its
    // indicator would otherwise turn for ever.
    for (int t : {ObjectReactionsPlan::LikesTab, ObjectReactionsPlan::DislikesTab})
        if (ObjectReactors *list = reactors(t)) spawn(list->state(), list->state()->refreshList(true));
    // Listeners are told only when the server's answer supplied counts.
    if (answer.value) Q_EMIT changed(m_object);
}

void ObjectReactions::commentCount(int count)
{
    // Noted even when the number equals the one shown, because from now on the thread's count
    // outranks figures that the server sends later.
    m_threadCounted = true;
    m_threadCount = count;
    if (m_object->commentCount == count) return;
    m_object->commentCount = count;
    retranslate();
    Q_EMIT changed(m_object);
}

QCoro::Task<> ObjectReactions::reloadCounts()
{
    QPointer<ObjectReactions> self(this);
    const QString id = m_object->objectID;
    if (id.isEmpty()) co_return;
    const ObjectModelPtr fresh = co_await Registry::instance().objects().serverGet(id);
    if (!self || !fresh) co_return;
    // The service returned the very object shown, so the new counts are in it already and only the
    // texts need renewing.
    if (fresh == m_object) {
        retranslate();
        co_return;
    }
    // Refers to the object as it was before the wait. The branch below replaces m_object and
    // returns, so the reference must not be used after that assignment.
    ObjectModel &o = *m_object;
    if (o.objectTypeID.isEmpty()) {
        // Opened by id alone: from now on the cache's object is the one shown.
        m_object = fresh;
        // The header and the frame were given the empty object and have to be handed the new one.
        // rebuild() can then make the comment thread, which was held back while the type was
        // unknown.
        m_header->setObject(m_object);
        setFrameObject(m_object);
        rebuild();
        co_return;
    }
    // Once the thread has counted its comments, that count stands: an
    // answer that arrives later must not put the server's older figure back,
    // nor may a list holding this same object that took the answer meanwhile.
    const qint64 comments = m_threadCounted ? m_threadCount : fresh->commentCount;
    if (o.commentCount == comments && o.viewCount == fresh->viewCount && o.likeCount == fresh->likeCount
        && o.dislikeCount == fresh->dislikeCount)
        co_return;
    o.commentCount = comments;
    o.viewCount = fresh->viewCount;
    o.likeCount = fresh->likeCount;
    o.dislikeCount = fresh->dislikeCount;
    retranslate();
}

} // namespace kx
