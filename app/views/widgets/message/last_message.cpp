/*
 * Works out what a chat's row says about its latest message. The one-argument plan gathers the
 * user, the read state and the sender's name from the caches, then hands them to the
 * three-argument plan, which takes these from its arguments and chooses between form, attachments
 * and text. The tile's lastMessageLine goes its own shorter way and does not use the plan. Both
 * cut the message text to the same length.
 */
#include "views/widgets/message/last_message.h"

#include "helpers/chat_helper.h"
#include "helpers/data_helper.h"
#include "helpers/utils.h"
#include "locale/kx_localization.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/form/form_data.h"
#include "models/object_model.h"
#include "providers/api/file_api.h"
#include "registry.h"
#include "services/object_service.h"
#include "views/paint/painters.h"
#include "views/widgets/message/message_route.h"
#include "views/widgets/message/row_document.h"

#include <QRegularExpression>

namespace kx {
namespace {

QString colon() { return QStringLiteral(": "); }

// Empty for an empty id or a sender the registry does not hold; plan then leaves the prefix out
// instead of showing a bare colon.
QString lastSenderNameOf(const QString &senderID)
{
    if (senderID.isEmpty()) return {};
    const ObjectModelPtr sender = Registry::instance().objects().get(senderID);
    return sender ? DataHelper::getDisplayName(sender->objectID, sender->objectTypeID, sender->name) : QString();
}

// The start of a long text, the rest an ellipsis.
QString shortText(QStringView text) { return paint::shortened(text, LastMessagePlan::kMaxChars); }

// The text of "Html" without its tags: "<p>Hi</p>" gives "Hi". The cut comes before the removal,
// so the pattern runs over a bounded length however long the message is.
QString htmlText(const MessageModel &m)
{
    const Json *html = json::find(m.raw, "Html");
    if (!html || !html->is_string()) return {};
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    // As much HTML as a row would draw as such.
    return QString::fromStdString(html->get<std::string>()).left(RowDocument::kMaxHtml).remove(tag);
}

} // namespace

namespace LastMessage {

QString thumbnailUrl(const FileEntry &entry)
{
    return FileAPI::instance().getFileUrl(entry.fileID, QStringLiteral("small"));
}

// front() is reached only when there is a field. What fromJson throws passes through to the
// caller, and plan relies on that.
QString formTitle(const Json &raw)
{
    const FormContainerData form = FormContainerData::fromJson(raw);
    return form.formItems.isEmpty() ? QString() : form.formItems.front()->getFormTitle();
}

// The order of the checks decides the result: form, then attachments, then too long, then the
// description, the HTML and at last a placeholder. The first that applies returns.
LastMessagePlan plan(const MessageModel *m, const Inputs &in, const Translate &translate)
{
    LastMessagePlan p;
    if (!m) return p;
    p.kind = LastMessagePlan::Kind::Text;
    p.bold = !in.read;
    // The check for an empty myId keeps a message without a sender from counting as one's own
    // while nobody is signed in. In a group, sender "Ann" gives "Ann: "; outside a group another's
    // message has no prefix.
    if (!in.myId.isEmpty() && m->senderID == in.myId)
        p.prefix = translate(QStringLiteral("You")) + colon();
    else if (in.groupObject)
        p.prefix = in.senderName.isEmpty() ? QString() : in.senderName + colon();

    const QString kind = m->bodyTypeID.toLower();
    if (kind == MessageKinds::TypeForm) {
        try {
            // Read before the plan is touched: if it throws, the plan is still a Text one with its
            // prefix, and the code below finds a text for it.
            const QString title = formTitle(m->raw);
            p.kind = LastMessagePlan::Kind::Form;
            p.text = title.isEmpty() ? translate(QStringLiteral("Form")) : title;
            return p;
        } catch (const std::exception &e) {
            Utils::logDebug(QStringLiteral("LastMessage.build.ERROR: ") + QString::fromUtf8(e.what()));
        }
    }
    const bool photos = kind == MessageKinds::TypePhotos;
    // Photos come here with or without a description. Files that have one go on to the text path
    // and keep prefix and weight.
    if (photos || (kind == MessageKinds::TypeFiles && m->description.isEmpty())) {
        // The compact files view: no prefix, normal weight.
        p.prefix.clear();
        p.bold = false;
        p.text = shortText(m->body);
        const std::vector<FileEntry> entries = MessageFile::entries(*m);
        // Without entries the plan stays Kind::Text, so line() still returns the Body; with
        // entries the Body moves to its own field.
        if (entries.empty()) return p; // the Body alone
        p.body = p.text;
        p.text.clear();
        p.conversationID = m->conversationID;
        if (MessageFile::isPhotoLayout(*m, entries)) {
            p.kind = LastMessagePlan::Kind::Photos;
            // 12 entries give the first 10, 3 give all 3. The signed type suits the iterator
            // offset.
            p.photos.assign(entries.begin(), entries.begin()
                                                 + std::min<std::ptrdiff_t>(LastMessagePlan::kMaxThumbnails,
                                                                            std::ptrdiff_t(entries.size())));
        } else if (entries.size() == 1) {
            p.kind = LastMessagePlan::Kind::Files;
            p.text = entries.front().fileName;
        } else {
            p.kind = LastMessagePlan::Kind::Files;
            // Three entries give "3 files"; the translated word is lower-cased because it follows
            // a number.
            p.text = QString::number(entries.size()) + QLatin1Char(' ') + translate(QStringLiteral("files")).toLower();
            p.maxLines = 1;
        }
        return p;
    }
    if (m->tooLong) {
        p.text = translate(QString::fromLatin1(kTooLongText));
        return p;
    }
    const QString description = m->getMessageDescription();
    // The view points into the local description, which therefore has to stay alive until
    // shortText has made its result.
    QString text = shortText(QStringView(description).trimmed());
    if (text.isEmpty()) text = shortText(QStringView(htmlText(*m)).trimmed());
    p.text = text.isEmpty() ? QStringLiteral(" ... ") : text;
    return p;
}

LastMessagePlan plan(const MessageModel *m)
{
    if (!m) return {};
    Inputs in;
    in.myId = Data::user() ? Data::user()->objectID : QString();
    in.read = ChatHelper::isReadMessage(*m);
    const ObjectModelPtr chat = Registry::instance().objects().get(m->conversationID);
    // A conversation missing from the cache counts as no group, so its row gets no sender prefix.
    in.groupObject = chat && chat->objectTypeID == ObjectTypes::Group;
    // Only a group's row names who wrote last: other rows read no sender.
    if (in.groupObject && (in.myId.isEmpty() || m->senderID != in.myId)) in.senderName = lastSenderNameOf(m->senderID);
    return plan(m, in, [](const QString &key) { return KxLocalization::transGlobal(key); });
}

} // namespace LastMessage

namespace ConversationTile {

// Without any text the whole line is empty, so no lone "You: " appears. The prefix is added after
// the cut and does not count towards the limit. Unlike plan, this neither looks at the HTML nor
// puts in a placeholder.
QString lastMessageLine(const ConversationModel &c, const QString &myId, const QString &senderName,
                        const LastMessage::Translate &translate)
{
    if (!c.lastMessage) return {};
    const MessageModel &m = *c.lastMessage;
    const QString text = m.tooLong ? translate(QString::fromLatin1(kTooLongText))
                                   : paint::shortened(m.getMessageDescription(), LastMessagePlan::kMaxChars);
    if (text.isEmpty()) return {};
    if (!myId.isEmpty() && m.senderID == myId) return translate(QStringLiteral("You")) + colon() + text;
    if (c.isChatGroup() && !senderName.isEmpty()) return senderName + colon() + text;
    return text;
}

} // namespace ConversationTile

} // namespace kx
