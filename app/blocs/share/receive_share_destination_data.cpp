/*
 * Keeps the destinations picked for shared content and works out what the destination screen
 * lists, sends and opens next. The full lists go through filter, and its result feeds both rows
 * and tabs, so the count on a type tab agrees with the rows under it. The selection changes only
 * through onObjectChanged and is matched by objectID rather than by pointer, so it still holds
 * when the lists are rebuilt with new instances. For sending, addressOf, messageKind and
 * deliveryOption shape the request, and nextScreen reads the publish flags and the selection to
 * choose the page.
 */
#include "blocs/share/receive_share_destination_data.h"

#include "blocs/object/share_destination_data.h"
#include "helpers/file_helper.h"
#include "models/message_model.h"
#include "models/object_model.h"
#include "platform/json.h"

#include <algorithm>

namespace kx {

ReceiveShareDestinationData::ReceiveShareDestinationData(QObject *parent)
    : QObject(parent)
    , newBucket(ShareDestinationData::makeNewObject())
{}

bool ReceiveShareDestinationData::isSelected(const ObjectModel &object) const
{
    return std::any_of(m_selected.begin(), m_selected.end(),
                       [&](const ObjectModelPtr &o) { return o && o->objectID == object.objectID; });
}

void ReceiveShareDestinationData::onObjectChanged(const ObjectModelPtr &object, bool selected)
{
    if (!object) return;
    if (selected) {
        // multiSelect is a plain field: switching it off leaves earlier entries in place until the
        // next selection replaces them.
        if (multiSelect)
            m_selected << object;
        else
            m_selected = {object};
    } else {
        m_selected.removeIf([&](const ObjectModelPtr &o) { return o && o->objectID == object->objectID; });
    }
    // Emitted even when a deselection removed nothing. Writing the publish flags does not emit it.
    Q_EMIT changed();
}

namespace ReceiveSharePlan {

QList<ObjectModelPtr> chatsOf(const QList<ObjectModelPtr> &chatList)
{
    QList<ObjectModelPtr> out;
    for (const auto &o : chatList)
        if (o && o->objectTypeID != ObjectTypes::ChatP2P) out << o;
    return out;
}

// The text is trimmed and lowercased once, so " Ann " is matched as "ann". Entries are
// dereferenced without a check, so contacts and chats must hold no null pointers; chatsOf already
// drops them.
ReceiveShareLists filter(const ReceiveShareLists &full, const QString &text, const QStringList &tags)
{
    const QString lower = text.trimmed().toLower();
    auto keep = [&](const QList<ObjectModelPtr> &from) {
        QList<ObjectModelPtr> out;
        for (const auto &o : from)
            if (ShareChooserPlan::matches(*o, lower, tags)) out << o;
        return out;
    };
    return ReceiveShareLists{keep(full.contacts), keep(full.chats), full.userGroups};
}

// The switch names its kinds without a default, so a compiler can point out a newly added one; the
// last return covers a value outside the enum.
QList<ObjectModelPtr> rows(const ReceiveShareLists &shown, ReceiveShareTab::Kind kind)
{
    const QList<ObjectModelPtr> chats = ShareChooserPlan::sortedChats(shown.chats);
    const auto ofType = [&](QLatin1String type) { return ShareChooserPlan::chatsOfType(chats, type); };
    switch (kind) {
    case ReceiveShareTab::All: return shown.contacts + chats;
    case ReceiveShareTab::Contacts: return shown.contacts;
    case ReceiveShareTab::Groups: return shown.userGroups;
    case ReceiveShareTab::GroupChats: return ofType(ObjectTypes::Group);
    case ReceiveShareTab::Channels: return ofType(ObjectTypes::Channel);
    }
    return {};
}

// Chat counts come from rows itself, while "All" carries 0 instead of a sum. With 3 contacts, 2
// group chats and 1 channel the counts are 0, 3, 2 and 1.
QList<ReceiveShareTab> tabs(const ReceiveShareLists &shown, bool hasUserGroups)
{
    QList<ReceiveShareTab> out;
    out << ReceiveShareTab{ReceiveShareTab::All, QStringLiteral("All"), 0};
    out << ReceiveShareTab{ReceiveShareTab::Contacts, QStringLiteral("Contacts"), int(shown.contacts.size())};
    if (hasUserGroups)
        out << ReceiveShareTab{ReceiveShareTab::Groups, QStringLiteral("Groups"), int(shown.userGroups.size())};
    out << ReceiveShareTab{ReceiveShareTab::GroupChats, QStringLiteral("Group Chats"),
                           int(rows(shown, ReceiveShareTab::GroupChats).size())};
    out << ReceiveShareTab{ReceiveShareTab::Channels, QStringLiteral("Channels"),
                           int(rows(shown, ReceiveShareTab::Channels).size())};
    return out;
}

// Text of blanks only counts as no filter and gives "No Data".
QString emptyText(const QString &filterText)
{
    const QString text = filterText.trimmed();
    if (!text.isEmpty()) return QStringLiteral("No results for \"%1\"").arg(text);
    return QStringLiteral("No Data");
}

// Exactly one of the two ids is set.
ShareAddress addressOf(const ObjectModel &object)
{
    if (object.objectTypeID == ObjectTypes::User || object.objectTypeID == ObjectTypes::UserGroup)
        return {std::nullopt, object.objectID};
    return {object.objectID, std::nullopt};
}

// One path that is no image turns the whole message into TypeFiles. An empty list satisfies all_of
// and gives TypePhotos.
QString messageKind(const QStringList &paths)
{
    const bool photos =
        std::all_of(paths.begin(), paths.end(), [](const QString &p) { return FileHelper::isImage(p); });
    return photos ? QString(MessageKinds::TypePhotos) : QString(MessageKinds::TypeFiles);
}

Json deliveryOption(bool publishToMoment, bool publishToProfile, const ObjectModel &bucket,
                    const ObjectModelPtr &templateObject)
{
    const Json templateId = templateObject ? Json(ss(templateObject->objectID)) : Json(nullptr);
    // Zero stands for an unset coordinate and goes out as null; times do the same below 1, so 0
    // and -1 become null and 1 is kept.
    auto coordinate = [](double v) { return v == 0 ? Json(nullptr) : Json(v); };
    auto time = [](qint64 v) { return v < 1 ? Json(nullptr) : Json(v); };
    Json info = Json::object();
    info["Name"] = ss(bucket.name);
    info["Description"] = ss(bucket.description);
    info["AvatarFileID"] = bucket.avatarID ? Json(ss(*bucket.avatarID)) : Json(nullptr);
    info["Security"] = ss(bucket.security);
    info["Verify"] = ss(bucket.verify);
    info["Visible"] = bucket.visible;
    info["EnableFeedback"] = bucket.enableFeedback == 1;
    info["CreateContentConversation"] = true;
    // A missing extension, or one that is no object, is sent as an empty map.
    info["Extension"] = bucket.extension && bucket.extension->is_object() ? *bucket.extension : Json(Json::object());
    info["Longitude"] = coordinate(bucket.longitude);
    info["Latitude"] = coordinate(bucket.latitude);
    info["CategoryID"] = ss(bucket.categoryID);
    info["StartTime"] = time(bucket.startTime);
    info["EndTime"] = time(bucket.endTime);
    info["TemplateObjectID"] = templateId;
    Json option = Json::object();
    option["PublishToMoment"] = publishToMoment;
    option["PublishToProfile"] = publishToProfile;
    option["TemplateObjectID"] = templateId;
    option["PublishObjectInfo"] = std::move(info);
    return option;
}

// The order of the checks decides: a publish flag wins over the selection, even an empty one, and
// the moment wins over the profile. Dereferencing the single entry relies on onObjectChanged
// refusing null.
ShareNextScreen nextScreen(const ReceiveShareDestinationData &data,
                           const std::function<QString(const QString &userId)> &p2pOf)
{
    if (data.publishToMoment) return {ShareNextScreen::Moments, {}};
    if (data.publishToProfile) return {ShareNextScreen::Profile, {}};
    const auto &selected = data.selectedObjects();
    if (selected.isEmpty()) return {ShareNextScreen::Stay, {}};
    if (selected.size() > 1) return {ShareNextScreen::Home, {}};
    const ObjectModel &only = *selected.first();
    if (only.objectTypeID == ObjectTypes::MomentBucket) return {ShareNextScreen::Moments, {}};
    if (only.isChat()) return {ShareNextScreen::Chat, only.objectID};
    if (only.objectTypeID == ObjectTypes::User) {
        // An empty p2pOf is allowed; like a user without a cached conversation, it leads to Home.
        const QString conversation = p2pOf ? p2pOf(only.objectID) : QString();
        if (!conversation.isEmpty()) return {ShareNextScreen::Chat, conversation};
    }
    return {ShareNextScreen::Home, {}};
}

} // namespace ReceiveSharePlan

} // namespace kx
