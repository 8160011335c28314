/*
 * Keeps the destinations picked in a share chooser and works out what that chooser offers. An
 * opener is first turned into options, load() uses them to build the full lists from the caller's
 * caches, and filter() narrows those lists. tabs(), rows() and emptyText() then read the narrowed
 * lists, while header() needs just the options and the user's id. The plan functions keep no state
 * of their own. load() drops null entries, and the functions after it dereference entries
 * unchecked, so lists from elsewhere must be free of nulls too.
 */
#include "blocs/object/share_destination_data.h"

#include "helpers/data_helper.h"
#include "helpers/string_helper.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/object_model.h"
#include "registry.h"
#include "services/conversation_service.h"

#include <algorithm>

namespace kx {

// newObject is built once, here, from the user signed in at that moment; a later change of user
// does not update it.
ShareDestinationData::ShareDestinationData(QObject *parent)
    : QObject(parent)
    , newObject(makeNewObject())
{}

// Each call gives a separate object. With nobody signed in it still succeeds, with an empty user
// id and no avatar.
ObjectModelPtr ShareDestinationData::makeNewObject()
{
    const auto &me = Data::user();
    const QString myId = me ? me->objectID : QString();
    auto object = std::make_shared<ObjectModel>(QString(), myId, QString(), QString(), QString());
    object->name = QStringLiteral("New Bucket");
    object->security = QStringLiteral("private");
    object->visible = 0;
    object->enableFeedback = 1;
    object->viewTypeID = QString(DefaultViewTypeID);
    object->avatarID = me ? me->avatarID : std::nullopt;
    object->extension = Json::object();
    return object;
}

// Takes the list as given: multiSelect is not applied and duplicates or nulls stay. The signal
// goes out even when the new list equals the old one.
void ShareDestinationData::setSelectedObjects(QList<ObjectModelPtr> objects)
{
    m_selected = std::move(objects);
    Q_EMIT changed();
}

// Ids are compared exactly here, case included, while the chooser's exclusion check ignores case.
bool ShareDestinationData::isSelected(const ObjectModel &object) const
{
    return std::any_of(m_selected.begin(), m_selected.end(),
                       [&](const ObjectModelPtr &o) { return o && o->objectID == object.objectID; });
}

// The first entry in selection order, or null when nothing is selected.
ObjectModelPtr ShareDestinationData::selectedObject() const
{
    return m_selected.isEmpty() ? nullptr : m_selected.first();
}

// A null object returns early and sends no signal; any other call signals, even a deselection that
// removes nothing.
void ShareDestinationData::onObjectChanged(const ObjectModelPtr &object, bool selected)
{
    if (!object) return;
    if (!selected) {
        // Null entries are swept out along with the matching ones, because the predicate must not
        // dereference them.
        m_selected.removeIf([&](const ObjectModelPtr &o) { return !o || o->objectID == object->objectID; });
    } else if (multiSelect) {
        // No check for an entry with the same id: selecting A twice stores two entries, and one
        // deselection removes both.
        m_selected.append(object);
    } else {
        m_selected = {object};
    }
    Q_EMIT changed();
}

// The result can be shorter than the selection, so its indexes must not be matched against
// selectedObjects().
QList<std::shared_ptr<ConversationModel>> ShareDestinationData::getSelectedConversation() const
{
    QList<std::shared_ptr<ConversationModel>> out;
    for (const auto &o : m_selected)
        if (o)
            if (auto c = Registry::instance().conversations().getById(o->objectID)) out << c;
    return out;
}

// --- the openers --------------------------------------------------------------

ShareChooserOptions shareChooserOptions(ShareOpener opener, const ObjectModelPtr &object,
                                        const QList<ObjectModelPtr> &excluded, const QStringList &preselected)
{
    struct Row {
        ShareOpener opener;
        const char *title;
        bool multi, hideSelf, contacts, chats, userGroupTab, templatesOnly, excludes, preselects;
    };
    // One row per opener: title, several choices, own account hidden,
    // contacts, chats, the "Groups" tab, templates only, and whether the
    // opener's excluded and preselected objects apply.
    static const Row kShareOpenerTable[] = {
        {ShareOpener::Share, "Share", true, true, true, true, true, false, true, false},
        {ShareOpener::GrantAccess, "Grant access", true, true, true, false, true, false, false, false},
        {ShareOpener::ChatAddMember, "Add members", true, true, true, false, true, false, true, false},
        {ShareOpener::DetailsAddMember, "Add members", true, true, true, false, false, false, true, false},
        {ShareOpener::DetailsAddGroupMembers, "Add members", true, true, true, false, true, false, true, false},
        {ShareOpener::UserGroupAddMember, "Add members", true, true, true, false, false, false, true, false},
        {ShareOpener::ShareWith, "Share with", true, true, true, true, false, false, true, false},
        {ShareOpener::ComposerContact, "Choose contact", true, true, true, false, false, false, false, false},
        {ShareOpener::EditorContact, "Choose contact", true, true, true, false, false, false, false, true},
        {ShareOpener::SelectConversation, "Select conversation", true, true, false, true, false, false, false, false},
        {ShareOpener::FormSelectContacts, "Select contacts", true, true, true, false, false, false, false, true},
        {ShareOpener::FormSelectConversations, "Select conversations", true, true, false, true, false, false, false,
         true},
        {ShareOpener::FormReceiver, "Choose Receiver", false, false, true, true, false, false, false, false},
        {ShareOpener::ResponseTemplate, "Response action template", true, true, false, true, false, true, false, false},
        {ShareOpener::ResponseReceiver, "Choose Receiver", false, false, true, true, false, false, false, false},
        {ShareOpener::FormTemplatesShare, "Share", true, true, true, true, false, false, false, false},
    };
    // A new opener needs a table row and a higher kShareOpenerCount. The check covers the number
    // of rows, not which openers they name.
    static_assert(std::size(kShareOpenerTable) == kShareOpenerCount);
    ShareChooserOptions o;
    // Rows are found by value, so their order in the table is free. An opener without a row would
    // keep the default options, with no lists shown.
    for (const Row &r : kShareOpenerTable) {
        if (r.opener != opener) continue;
        o.title = QString::fromLatin1(r.title);
        o.multiSelect = r.multi;
        o.hideSelf = r.hideSelf;
        o.showContacts = r.contacts;
        o.showChats = r.chats;
        o.showUserGroups = r.userGroupTab;
        o.templatesOnly = r.templatesOnly;
        // A list the row does not accept is dropped silently: GrantAccess ignores `excluded`, and
        // Share ignores `preselected`.
        if (r.excludes) o.excludedObjects = excluded;
        if (r.preselects) o.preselectedIds = preselected;
    }
    if (opener == ShareOpener::Share) {
        o.object = object;
        const auto &me = Data::user();
        // Publishing and access rows are withheld for the user's own profile; the object itself
        // stays set, so the QR code remains.
        const bool own = object && ShareChooserPlan::isOwnProfile(*object, me ? me->objectID : QString());
        o.showPublishOptions = object && !own;
        o.showManageAccess = object && !own;
        o.showSaveAsTemplate = true;
    }
    if (opener == ShareOpener::GrantAccess) o.askAccessRole = true;
    return o;
}

// --- the plan ------------------------------------------------------------------

namespace ShareChooserPlan {
namespace {

bool shareIsExcluded(const ObjectModel &o, const QList<ObjectModelPtr> &excluded)
{
    return std::any_of(excluded.begin(), excluded.end(), [&](const ObjectModelPtr &e) {
        return e && e->objectID.compare(o.objectID, Qt::CaseInsensitive) == 0;
    });
}

// Entries are dereferenced without a null check, which holds for chats that came through load().
int shareCountOfType(const QList<ObjectModelPtr> &list, QLatin1String type)
{
    return int(
        std::count_if(list.begin(), list.end(), [&](const ObjectModelPtr &o) { return o->objectTypeID == type; }));
}

} // namespace

bool isOwnProfile(const ObjectModel &object, const QString &myId)
{
    if (object.isMyProfile()) return true;
    // The check for an empty id matters: with nobody signed in, an object whose parent and owner
    // ids are both empty would otherwise count as own.
    return !myId.isEmpty() && object.parentID == object.objectOwnerID
           && object.objectOwnerID.compare(myId, Qt::CaseInsensitive) == 0;
}

// User groups come in with the contacts and are not checked against the exclusions. showUserGroups
// does not affect loading; it decides about the tab in tabs().
ShareLists load(const ShareChooserOptions &options, const QList<ObjectModelPtr> &contactList,
                const QList<ObjectModelPtr> &userGroups, const QList<ObjectModelPtr> &chatList,
                const QList<ObjectModelPtr> &templates, const QString &myId, const ObjectModelPtr &own)
{
    ShareLists full;
    if (options.showContacts) {
        for (const auto &c : contactList)
            if (c && !shareIsExcluded(*c, options.excludedObjects)) full.contacts << c;
        // Looked up after the contacts are gathered, so that the own object is put first without
        // appearing twice.
        const bool meThere = std::any_of(full.contacts.begin(), full.contacts.end(), [&](const ObjectModelPtr &c) {
            return c->objectID.compare(myId, Qt::CaseInsensitive) == 0;
        });
        if (!options.hideSelf && !meThere && own) full.contacts.prepend(own);
        for (const auto &g : userGroups)
            if (g) full.userGroups << g;
    }
    if (options.showChats) {
        QList<ObjectModelPtr> chats;
        // One-to-one chats are left out. With templatesOnly the whole chat list is skipped and
        // just the templates remain.
        if (!options.templatesOnly)
            for (const auto &c : chatList)
                if (c && !c->isChatP2P()) chats << c;
        for (const auto &t : templates)
            if (t) chats << t;
        // Chats and templates pass the exclusion check together, as both end up in the same list.
        for (const auto &c : chats)
            if (!shareIsExcluded(*c, options.excludedObjects)) full.chats << c;
    }
    return full;
}

// Counts come from the filtered lists, but the Groups tab depends on the loaded number, so it
// stays with a count of 0 when a filter hides every group.
QList<ShareKindTab> tabs(const ShareChooserOptions &options, const ShareLists &shown, int loadedUserGroups)
{
    QList<ShareKindTab> out;
    if (options.showContacts)
        out << ShareKindTab{ShareKindTab::Contacts, QStringLiteral("Contacts"), int(shown.contacts.size())};
    if (options.showUserGroups && loadedUserGroups > 0)
        out << ShareKindTab{ShareKindTab::Groups, QStringLiteral("Groups"), int(shown.userGroups.size())};
    if (options.showChats && !options.templatesOnly) {
        out << ShareKindTab{ShareKindTab::GroupChats, QStringLiteral("Group Chats"),
                            shareCountOfType(shown.chats, ObjectTypes::Group)};
        out << ShareKindTab{ShareKindTab::Channels, QStringLiteral("Channels"),
                            shareCountOfType(shown.chats, ObjectTypes::Channel)};
    }
    if (options.showChats)
        out << ShareKindTab{ShareKindTab::Templates, QStringLiteral("Templates"),
                            shareCountOfType(shown.chats, ObjectTypes::ChatTemplate)};
    // Added last because it depends on how many kinds there are. ComposerContact yields Contacts
    // alone and gets no "All"; FormReceiver yields four kinds and so five tabs. The 0 is not a
    // total.
    if (out.size() >= 2) out.prepend(ShareKindTab{ShareKindTab::All, QStringLiteral("All"), 0});
    return out;
}

// `lowerText` must already be lower case, as filter() passes it. An object needs just one of the
// tags, matched exactly; an empty text or tag list lets everything through.
bool matches(const ObjectModel &o, const QString &lowerText, const QStringList &tags)
{
    if (!lowerText.isEmpty()
        && !StringHelper::containsLowered(DataHelper::getDisplayName(o.objectID, o.objectTypeID, o.name), lowerText))
        return false;
    return tags.isEmpty() || tags.contains(o.tag);
}

ShareLists filter(const ShareLists &full, const QString &text, const QStringList &tags)
{
    const QString lower = text.trimmed().toLower();
    // Text of nothing but spaces counts as no filter.
    if (lower.isEmpty() && tags.isEmpty()) return full;
    auto keep = [&](const QList<ObjectModelPtr> &from) {
        QList<ObjectModelPtr> out;
        for (const auto &o : from)
            if (matches(*o, lower, tags)) out << o;
        return out;
    };
    // Positional: the order must follow the fields of ShareLists. All three have the same type, so
    // a swap would compile and mix up the lists.
    return ShareLists{keep(full.contacts), keep(full.userGroups), keep(full.chats)};
}

// Works on its own copy, so the caller's list keeps its order. Chats that compare equal stay in
// their incoming order.
QList<ObjectModelPtr> sortedChats(QList<ObjectModelPtr> chats)
{
    std::stable_sort(chats.begin(), chats.end(),
                     [](const ObjectModelPtr &a, const ObjectModelPtr &b) { return a->compareTo(*b) < 0; });
    return chats;
}

// Keeps the incoming order, so a sorted list stays sorted.
QList<ObjectModelPtr> chatsOfType(const QList<ObjectModelPtr> &chats, QLatin1String type)
{
    QList<ObjectModelPtr> out;
    for (const auto &c : chats)
        if (c->objectTypeID == type) out << c;
    return out;
}

// A chat whose type is none of the three chat kinds appears under All alone.
QList<ObjectModelPtr> rows(const ShareLists &shown, ShareKindTab::Kind kind)
{
    const QList<ObjectModelPtr> chats = sortedChats(shown.chats);
    const auto ofType = [&](QLatin1String type) { return chatsOfType(chats, type); };
    switch (kind) {
    case ShareKindTab::All: return shown.contacts + shown.userGroups + chats;
    case ShareKindTab::Contacts: return shown.contacts;
    case ShareKindTab::Groups: return shown.userGroups;
    case ShareKindTab::GroupChats: return ofType(ObjectTypes::Group);
    case ShareKindTab::Channels: return ofType(ObjectTypes::Channel);
    case ShareKindTab::Templates: return ofType(ObjectTypes::ChatTemplate);
    }
    // Reached only by a value outside the enum, since each kind returns above.
    return {};
}

ShareHeaderPlan header(const ShareChooserOptions &options, const QString &myId)
{
    ShareHeaderPlan h;
    const ObjectModel *o = options.object.get();
    h.qrCode = o != nullptr;
    // Managing access takes ownership or the admin role on the object; the option alone is not
    // enough.
    if (o && options.showManageAccess)
        h.manageAccess = o->objectOwnerID.compare(myId, Qt::CaseInsensitive) == 0 || o->isAccessRoleAdmin();
    if (options.showPublishOptions) {
        h.publishToFeed = !(o && o->isMomentBucket());
        // The row is hidden just for the user's own profile item bucket; the same type owned by
        // someone else still gets it.
        h.publishToProfile = !(o && o->objectTypeID == ObjectTypes::ProfileItemBucket
                               && o->objectOwnerID.compare(myId, Qt::CaseInsensitive) == 0);
    }
    h.saveAsTemplate = options.showSaveAsTemplate;
    // The publish rows count as one part, and managing access counts as none. Share with another's
    // object gives 1+1+1=3 and with the own profile 1+0+1=2, both shown; without an object it is
    // 0+0+1=1, so the header is hidden.
    const int parts = int(h.qrCode) + int(options.showPublishOptions) + int(h.saveAsTemplate);
    h.shown = parts >= 2;
    return h;
}

// The message quotes the trimmed text in its original case. When tags alone filter everything out,
// the text is empty and the answer is "No Data".
QString emptyText(const ShareLists &shown, const QString &filterText)
{
    if (!shown.isEmpty()) return {};
    const QString text = filterText.trimmed();
    if (!text.isEmpty()) return QStringLiteral("No results for \"%1\"").arg(text);
    return QStringLiteral("No Data");
}

} // namespace ShareChooserPlan

} // namespace kx
