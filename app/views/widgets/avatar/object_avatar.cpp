/*
 * Draws the round picture of an object as a list of layers and keeps it current. Its state is
 * either a person's id or an object with its conversation and owner, plus a map of the people
 * whose faces are needed. Setup fills this from the caches and starts fetches for what is missing.
 * When a fetch or a change event brings something new, rebuild() works out the layers from the
 * whole state again, along with the bounds, spinner timer and cursor. Painting and sizing use the
 * result of the last rebuild(), so a change of state has to be followed by one.
 */
#include "views/widgets/avatar/object_avatar.h"

#include "helpers/chat_helper.h"
#include "helpers/data_helper.h"
#include "helpers/utils.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "platform/exception_text.h"
#include "platform/kx_exception.h"
#include "providers/kx_connectivity.h"
#include "providers/ws/change_bus.h"
#include "registry.h"
#include "services/conversation_service.h"
#include "services/object_service.h"
#include "spawn.h"
#include "views/paint/avatar_painter.h"
#include "views/widgets/avatar/avatar_images.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>
#include <cmath>

namespace kx {
namespace {

// A step of 30 degrees every 50 ms makes 12 steps, or 600 ms, for a full turn.
constexpr int kSpinnerStepMs = 50;
constexpr int kSpinnerStepDegrees = 30;

// Takes the id by value, since the coroutine may outlive the caller's string. Any failure ends as
// null instead of an exception, so the waiting callback gets an answer and can clear the loading
// flag.
QCoro::Task<ObjectModelPtr> fetchObject(QString id)
{
    try {
        co_return co_await Registry::instance().objects().serverGet(id);
    } catch (...) {
        co_return ObjectModelPtr(); // not found: an empty frame
    }
}

// Like fetchObject(), turns a failure into null, which the callback in setUpGeneral() ignores.
QCoro::Task<std::shared_ptr<ConversationModel>> fetchConversation(QString id)
{
    try {
        co_return co_await Registry::instance().conversations().serverGetConversationOnce(id);
    } catch (...) {
        co_return std::shared_ptr<ConversationModel>();
    }
}

// The avatar changes what it holds (presence, picture): never the cache's own record.
ObjectModelPtr ownCopy(const ObjectModelPtr &o) { return o ? std::make_shared<ObjectModel>(*o) : nullptr; }

QString displayName(const ObjectModel &o) { return DataHelper::getDisplayName(o.objectID, o.objectTypeID, o.name); }

bool isChatObject(const ObjectModel &o)
{
    return o.isChatP2P() || o.isChatGroup() || o.isChatChannel() || o.isChatTemplate();
}

// Empty when there is no current user.
QString avatarUserId()
{
    const auto &user = Data::user();
    return user ? user->objectID : QString();
}

} // namespace

// A watched person. The data pointer is set before the entry enters the map, but the object inside
// it may be null: while the fetch runs, which loading tells, or after it failed.
struct ObjectAvatar::Person {
    std::unique_ptr<UserAvatarData> data;
    bool loading = false;
};

// The part common to both kinds of avatar: subscriptions and fixed values. It builds no layers, so
// the caller must set an id or an object and then call rebuild().
ObjectAvatar::ObjectAvatar(bool person, double radius, bool ownerOverlay, QWidget *parent)
    : QWidget(parent)
    , m_person(person)
    , m_radius(radius)
    , m_ownerOverlay(ownerOverlay)
{
    setObjectName(QStringLiteral("kxObjectAvatar"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (person) m_topRight = AvatarScene::personBadge();
    // A change carries either the object itself or its id, which is looked up in the cache. Other
    // values, and ids the cache does not know, are dropped.
    Registry::instance().bus().listen(&ChangeBus::changed, this, [this](const QString &key, const ChangeValue &value) {
        ObjectModelPtr object;
        if (const auto *o = std::get_if<std::shared_ptr<ObjectModel>>(&value))
            object = *o;
        else if (const auto *id = std::get_if<QString>(&value))
            object = Registry::instance().objects().get(*id);
        if (object) onChanged(key, object);
    });
    // The image store reports every address, so just those used by a layer of this avatar cause a
    // repaint. One match is enough, as update() covers the whole widget.
    auto repaintFor = [this](const QString &address) {
        for (const AvatarLayer &l : m_layers)
            if (l.plan.address == address) return update();
    };
    connect(&AvatarImages::instance(), &AvatarImages::ready, this, repaintFor);
    connect(&AvatarImages::instance(), &AvatarImages::failed, this, repaintFor);
}

ObjectAvatar::ObjectAvatar(ObjectModelPtr object, double radius, bool ownerOverlay, QWidget *parent)
    : ObjectAvatar(object && isPersonType(object->objectTypeID), radius, ownerOverlay, parent)
{
    // The delegated constructor has already run by now, which is why the person test in the
    // initializer looks at the pointer first.
    if (!object) throw KxException(QStringLiteral("ObjectAvatar: no object"));
    if (m_person) {
        m_personId = object->objectID;
        watchPerson(m_personId);
    } else {
        m_object = std::move(object);
        setUpGeneral();
    }
    rebuild();
}

// Knows only the id, so the type is taken on trust from the caller. The first rebuild() may come
// before the person is loaded and then shows the loading state.
ObjectAvatar *ObjectAvatar::forPerson(const QString &objectId, double radius, QWidget *parent)
{
    auto *avatar = new ObjectAvatar(true, radius, false, parent);
    avatar->m_personId = objectId;
    avatar->watchPerson(objectId);
    avatar->rebuild();
    return avatar;
}

// Defined here because destroying the map needs the full type of Person, which the header only
// declares.
ObjectAvatar::~ObjectAvatar() = default;

bool ObjectAvatar::isPersonType(const QString &objectTypeId)
{
    return objectTypeId == ObjectTypes::User || objectTypeId == ObjectTypes::Profile;
}

// For a person this may be null: not yet fetched, or not found.
ObjectModelPtr ObjectAvatar::object() const
{
    if (!m_person) return m_object;
    auto it = m_people.find(m_personId);
    return it == m_people.end() ? nullptr : it->second->data->object();
}

// Switches the avatar to another object. Once it shows a person it stays a person avatar, whatever
// type comes next, while a general avatar turns into one when given a person.
void ObjectAvatar::setObject(ObjectModelPtr object)
{
    if (!object) return;
    if (m_person || isPersonType(object->objectTypeID)) {
        if (m_person && object->objectID == m_personId) return;
        m_person = true;
        m_object.reset();
        // Cleared before watchPerson(), which skips ids that are already in the map.
        m_people.clear();
        m_personId = object->objectID;
        watchPerson(m_personId);
    } else {
        const bool same = m_object && m_object->objectID == object->objectID;
        if (same && m_object->updatedAt == object->updatedAt) return;
        // A newer version of the same object keeps its watched people and their loaded data. For
        // another object they are dropped, and a fetch still running for one of them finds no
        // entry and does nothing.
        if (!same) m_people.clear();
        m_object = std::move(object);
        setUpGeneral();
    }
    rebuild();
}

void ObjectAvatar::setOwnerOverlay(bool on)
{
    if (m_ownerOverlay == on) return;
    m_ownerOverlay = on;
    rebuild();
}

void ObjectAvatar::setTopRightBadge(IconData icon)
{
    m_topRight = icon;
    rebuild();
}

// Needs m_object to be set. Looks up the owner, and a conversation for a chat without a picture of
// its own, then starts watching the people whose faces the scene asks for.
void ObjectAvatar::setUpGeneral()
{
    ObjectService &objects = Registry::instance().objects();
    const ObjectModel &o = *m_object;
    m_owner = objects.get(o.objectOwnerID.isEmpty() ? QStringLiteral("00") : o.objectOwnerID);
    m_conversation.reset();
    if (!o.haveAvatar() && isChatObject(o)) {
        m_conversation = Registry::instance().conversations().getById(o.objectID);
        if (!m_conversation) {
            const QString id = o.objectID;
            spawn(this, fetchConversation(id), [this, id](std::shared_ptr<ConversationModel> c) {
                // The avatar may have been given another object while the fetch ran; comparing ids
                // keeps a late answer from attaching the wrong conversation.
                if (!c || !m_object || m_object->objectID != id) return;
                m_conversation = std::move(c);
                // The members become known with the conversation, so the scene is asked again.
                // People already watched are skipped by watchPerson().
                for (const QString &person : AvatarScene::peopleNeeded(input(), avatarUserId())) watchPerson(person);
                rebuild();
            });
        }
    }
    for (const QString &person : AvatarScene::peopleNeeded(input(), avatarUserId())) watchPerson(person);
}

// Adds a person once; empty and known ids are ignored. A cached object shows at once, otherwise an
// entry without an object is marked as loading and filled by the fetch.
void ObjectAvatar::watchPerson(const QString &id)
{
    if (id.isEmpty() || m_people.count(id)) return;
    auto person = std::make_unique<Person>();
    const ObjectModelPtr cached = Registry::instance().objects().get(id);
    person->data = std::make_unique<UserAvatarData>(ownCopy(cached));
    if (!cached) {
        person->loading = true;
        spawn(this, fetchObject(id), [this, id](ObjectModelPtr found) {
            // setObject() may have cleared the map since the fetch began.
            auto it = m_people.find(id);
            if (it == m_people.end()) return;
            it->second->loading = false;
            it->second->data = std::make_unique<UserAvatarData>(ownCopy(found));
            rebuild();
        });
    }
    m_people.emplace(id, std::move(person));
}

void ObjectAvatar::onChanged(const QString &key, const ObjectModelPtr &value)
{
    bool again = false;
    for (auto &[id, person] : m_people) {
        // Caught per person, so that one failing update does not keep the others from getting the
        // event.
        try {
            // apply() stands on the left of the || on purpose: the other way round, the first true
            // result would skip the call for everyone after it.
            again = person->data->apply(key, value, Data::user()) || again;
        } catch (...) {
            Utils::logError(QStringLiteral("ObjectUserAvatar._listenerObjectChanged(): ")
                            + exceptionText(std::current_exception(), 500));
        }
    }
    if (m_object && value->objectID == m_object->objectID) {
        // Other events leave the held object as it is, because they change neither the picture nor
        // the name drawn from it.
        if (key == ObjectEventId::TypeAvatarChanged || displayName(*value) != displayName(*m_object)) {
            m_object = value;
            again = true;
        } else if (m_object->isChatGroup()) {
            // Used at the next rebuild.
            if (auto c = Registry::instance().conversations().getById(m_object->objectID)) m_conversation = c;
        }
    }
    if (again) rebuild();
}

AvatarScene::GeneralInput ObjectAvatar::input() const
{
    AvatarScene::GeneralInput in;
    in.object = m_object;
    in.conversation = m_conversation;
    in.owner = m_owner;
    in.ownerOverlay = m_ownerOverlay;
    return in;
}

AvatarContext ObjectAvatar::context()
{
    AvatarContext c;
    c.appOnline = KxConnectivity::isOnline();
    c.ownId = avatarUserId();
    // The flag tells a person still being fetched from one who is not there; both come with a null
    // object. The function captures this avatar, so the context must not outlive it.
    c.person = [this](const QString &id) -> std::pair<ObjectModelPtr, bool> {
        auto it = m_people.find(id);
        if (it == m_people.end()) return {nullptr, false};
        return {it->second->data->object(), it->second->loading};
    };
    return c;
}

// Turns the present state into layers and everything that depends on them. Call it after each
// change of that state.
void ObjectAvatar::rebuild()
{
    const AvatarContext c = context();
    if (m_person) {
        auto [object, loading] = c.person(m_personId);
        m_layers = AvatarScene::user(object, loading, m_radius, {}, m_topRight, c);
    } else {
        m_layers = AvatarScene::general(input(), m_radius, {}, c);
    }
    // Only an owner's face over an object's reaches past the square.
    m_bounds = QRectF(0, 0, 2 * m_radius, 2 * m_radius);
    // With a radius of 20 the square is 40 by 40; a face of 16 placed at (28, 28) widens the
    // bounds to 44 by 44.
    for (const AvatarLayer &l : m_layers)
        if (l.kind == AvatarLayer::Kind::Face) m_bounds |= l.rect;
    const bool spinning = std::any_of(m_layers.begin(), m_layers.end(),
                                      [](const AvatarLayer &l) { return l.kind == AvatarLayer::Kind::Spinner; });
    // The timer runs only while a spinner is among the layers. Qt gives running timers a nonzero
    // id, so zero stands for no timer.
    if (spinning && !m_spinnerTimer) m_spinnerTimer = startTimer(kSpinnerStepMs);
    if (!spinning && m_spinnerTimer) {
        killTimer(m_spinnerTimer);
        m_spinnerTimer = 0;
    }
    // Settled at each rebuild because the target depends on loaded data: a person still being
    // fetched opens nothing, and the hand appears once the object is there.
    const bool tappable = !m_tapSuppressed && (m_customTap || defaultTap() != AvatarTap::Nothing);
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The size hint follows m_bounds, so the layout has to ask for it again.
    updateGeometry();
    update();
}

// A person, or the other member of a chat, can be opened only when the object has been loaded;
// until then a tap does nothing.
AvatarTap ObjectAvatar::defaultTap() const
{
    if (m_person) return object() ? AvatarTap::ViewObject : AvatarTap::Nothing;
    if (!AvatarScene::otherMember(input(), avatarUserId()).isEmpty()) {
        // The other member's face opens that person.
        const QString other = AvatarScene::otherMember(input(), avatarUserId());
        auto it = m_people.find(other);
        return it != m_people.end() && it->second->data->object() ? AvatarTap::ViewObject : AvatarTap::Nothing;
    }
    return generalAvatarTap(*m_object);
}

void ObjectAvatar::openTapTarget()
{
    switch (defaultTap()) {
    case AvatarTap::Nothing: return;
    case AvatarTap::OpenConversation:
        spawn(this, Registry::instance().conversations().getLazyConversation(m_object->objectID),
              [this](std::shared_ptr<ConversationModel> c) {
                  if (c) ChatHelper::openConversationViewScreen(this, std::move(c));
              });
        return;
    case AvatarTap::ViewObject: {
        // This is m_object for a general avatar and is replaced below by the other member, if
        // there is one. An empty id finds nothing, since watchPerson() never stores one.
        ObjectModelPtr target = object();
        if (!m_person) {
            const QString other = AvatarScene::otherMember(input(), avatarUserId());
            if (auto it = m_people.find(other); it != m_people.end()) target = it->second->data->object();
        }
        if (target) spawn(this, DataHelper::navigateToViewObjectModel(this, target, false));
        return;
    }
    }
}

// Rounded up so that a fractional size loses no edge: 40.5 becomes 41.
QSize ObjectAvatar::sizeHint() const { return {int(std::ceil(m_bounds.width())), int(std::ceil(m_bounds.height()))}; }

void ObjectAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // A face reaching past the left or top edge gives the bounds a negative origin. Shifting by
    // it, say 4 to the right for a left edge of -4, brings everything into the widget.
    p.translate(-m_bounds.topLeft());
    paint::avatarLayers(
        p, m_layers, [](const QString &address) { return AvatarImages::instance().image(address); }, m_spinnerAngle);
}

void ObjectAvatar::mousePressEvent(QMouseEvent *event)
{
    // An ignored press goes on to the parent widget, which then also gets the release.
    if (event->button() != Qt::LeftButton || (m_person && m_tapSuppressed)) return event->ignore();
    m_pressed = true;
}

void ObjectAvatar::mouseReleaseEvent(QMouseEvent *event)
{
    // A click needs both the press and the release here; dragging out before letting go cancels
    // it.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (!click || (m_person && m_tapSuppressed)) return event->ignore();
    Q_EMIT tapped();
    if (!m_customTap) openTapTarget();
}

void ObjectAvatar::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_spinnerTimer) return QWidget::timerEvent(event);
    // The remainder keeps the angle below 360: after 330 comes 0.
    m_spinnerAngle = (m_spinnerAngle + kSpinnerStepDegrees) % 360;
    update();
}

} // namespace kx
