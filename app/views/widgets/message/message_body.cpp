/*
 * Turns a message into widgets for a chat row and for a content pane. For a row,
 * MessageBodyPlan::make first settles the layout, the message to draw and its route without
 * touching a widget; the MessageBody constructor then lays out that plan, and buildDrawn passes
 * the route and its context to buildRenderer. The pane skips the plan and routes its message
 * directly. A plan that cannot be made becomes the Fallback layout, whose drawn message is null,
 * so the row shows its own Body there and never reaches buildDrawn. The set of failures already
 * logged is shared by all rows of the process.
 */
#include "views/widgets/message/message_body.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/data_helper.h"
#include "helpers/utils.h"
#include "locale/kx_localization.h"
#include "models/object_model.h"
#include "platform/icon_font.h"
#include "platform/kx_exception.h"
#include "providers/server_link.h"
#include "registry.h"
#include "services/object_service.h"
#include "views/widgets/message/chat_answer_target.h"
#include "views/widgets/message/message_kinds.h"
#include "views/widgets/message/message_renderers.h"
#include "views/widgets/message/row_painting.h"
#include "views/paint/painters.h"

#include <QFrame>
#include <QPainter>
#include <QHBoxLayout>
#include <QLabel>
#include <QSet>
#include <QVBoxLayout>
#include <exception>

namespace kx {

namespace {

// Each failing message is logged and reported once, not on every rebuild.
void logFailureOnce(const MessageModelPtr &message, const QString &text)
{
    // Lives as long as the process, so a row that is destroyed and made again still finds its
    // earlier failure here.
    static QSet<QString> logged;
    // The type is part of the key: message "a" of time 5 and type "t" gives "a_5_t", and the same
    // message with another type is logged again. Failures without a message share the empty key.
    const QString key = message ? message->messageID + QLatin1Char('_') + QString::number(message->unixTime)
                                      + QLatin1Char('_') + message->bodyTypeID
                                : QString();
    if (logged.contains(key)) return;
    // Bounds the memory: with 1001 keys held, the next new failure empties the set first. A
    // message logged before that can then be reported once more.
    if (logged.size() > 1000) logged.clear();
    logged.insert(key);
    Utils::logError(text);
    Registry::instance().serverLink().sendLogs(text);
}

// A key holding JSON null counts as absent, so "ReplyMessage": null does not make a reply. The
// pointer leads into `raw` and is good only while that value lives unchanged.
const Json *presentValue(const Json &raw, const char *key)
{
    if (!raw.is_object()) return nullptr;
    const auto it = raw.find(key);
    return it == raw.end() || it->is_null() ? nullptr : &*it;
}

QString identityKey(const MessageModelPtr &m)
{
    return m ? m->messageID + QLatin1Char('_') + QString::number(m->unixTime) : QString();
}

// The quoted message, behind a thin grey rule on its left.
class QuoteBlock : public QWidget {
public:
    explicit QuoteBlock(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("kxQuoteBlock"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(0, 0, 2, height()), AppTheme::placeholderGrey);
    }
};

} // namespace

QString MessageBodyPlan::cachedSenderName(const QString &senderID)
{
    if (senderID.isEmpty()) return {};
    const ObjectModelPtr sender = Registry::instance().objects().get(senderID);
    if (!sender) return {};
    return DataHelper::getDisplayName(sender->objectID, sender->objectTypeID, sender->name);
}

// Everything that may fail on odd data happens inside the try block; ownBody is set before it, so
// the fallback has its text whatever fails later. The callbacks are used only during the call and
// may be empty: names are then "" and texts stay untranslated.
MessageBodyPlan MessageBodyPlan::make(const MessageModelPtr &message, const SenderName &senderName,
                                      const Translate &translate)
{
    MessageBodyPlan plan;
    const Translate tr = translate ? translate : [](const QString &s) { return s; };
    // Of a long Body, the widgets take what a row shows first.
    const auto shown = [](const QString &body) { return paint::shortened(body, PlainBody::kPieceChars); };
    // A message marked tooLong shows a translated notice here in place of its Body.
    plan.ownBody = !message           ? QString()
                   : message->tooLong ? tr(QString::fromLatin1(kTooLongText))
                                      : shown(message->body);
    try {
        if (!message) throw KxException(QStringLiteral("no message"));
        const Json *reply = presentValue(message->raw, "ReplyMessage");
        // A reply wins: with both keys present, the forwarded message is not looked at.
        const Json *forward = reply ? nullptr : presentValue(message->raw, "ForwardMessage");
        if (reply || forward) {
            plan.layout = reply ? Layout::Reply : Layout::Forward;
            plan.drawn = MessageModel::fromJson(reply ? *reply : *forward);
            plan.quotedSenderName = senderName ? senderName(plan.drawn->senderID) : QString();
            plan.readOnly = true;
        } else {
            // A copy, because the body is rewritten below and the caller's message is shared with
            // others who need its full text.
            plan.drawn = std::make_shared<MessageModel>(*message);
        }
        // The order matters from here: the route decides whether the body is converted, the
        // conversion needs the whole body, and only its result is cut to what a row shows.
        plan.route = chatRowRoute(*plan.drawn);
        if (plan.route.renderer == MessageRenderer::RichText) plan.drawn->body = displayBodyText(*plan.drawn, tr);
        plan.drawn->body = shown(plan.drawn->body);
    } catch (const std::exception &e) {
        // Resets what a half-made plan may have left: a failure after fromJson would otherwise
        // keep the Reply or Forward layout and its quoted message.
        plan.layout = Layout::Fallback;
        plan.drawn = nullptr;
        plan.readOnly = true;
        logFailureOnce(message, QStringLiteral("(widget MessageBody - TypeID: ")
                                    + (message ? message->bodyTypeID : QString()) + QStringLiteral(" - ")
                                    + QString::fromUtf8(e.what()));
    }
    return plan;
}

MessageBody::MessageBody(MessageModelPtr message, ChatAnswerTarget *chat, const QColor &textColor, bool compact,
                         std::optional<bool> contentConversation, QWidget *parent)
    : QWidget(parent)
    , m_message(std::move(message))
    , m_chat(chat)
    , m_textColor(textColor)
    , m_compact(compact)
    , m_contentConversation(contentConversation)
    , m_answers(std::make_unique<MessageAnswers>(m_message, chat))
{
    setObjectName(QStringLiteral("kxMessageBody"));
    // The plan has to exist before the switch below and before buildDrawn, which reads its route,
    // its message and readOnly.
    m_plan = MessageBodyPlan::make(m_message, &MessageBodyPlan::cachedSenderName,
                                   [this](const QString &key) { return KxLocalization::trans(this, key); });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    switch (m_plan.layout) {
    case MessageBodyPlan::Layout::Fallback:
        m_drawnWidget = plainBodyLabel(m_plan.ownBody, m_textColor, this);
        column->addWidget(m_drawnWidget);
        break;
    case MessageBodyPlan::Layout::Plain:
        m_drawnWidget = buildDrawn(this);
        column->addWidget(m_drawnWidget);
        break;
    case MessageBodyPlan::Layout::Reply: {
        auto *row = new QHBoxLayout;
        row->setSpacing(SizeConfig::gapTiny);
        auto *quote = new QLabel(IconFont::text(Icons::format_quote), this);
        quote->setFont(IconFont::font(IconFamily::Material, SizeConfig::iconSmall));
        quote->setObjectName(QStringLiteral("kxQuoteIcon"));
        row->addWidget(quote, 0, Qt::AlignTop);
        auto *block = new QuoteBlock(this);
        auto *inner = new QVBoxLayout(block);
        inner->setContentsMargins(SizeConfig::gapSmall, 0, 0, 0);
        auto *name = new QLabel(m_plan.quotedSenderName, block);
        // Names come from users; plain text keeps QLabel from rendering markup found in them.
        name->setTextFormat(Qt::PlainText);
        name->setObjectName(QStringLiteral("kxQuotedSender"));
        inner->addWidget(name);
        // Parented to the block, not to the row, so that the quoted widget sits to the right of
        // the grey rule.
        m_drawnWidget = buildDrawn(block);
        inner->addWidget(m_drawnWidget);
        row->addWidget(block, 1);
        column->addLayout(row);
        column->addSpacing(SizeConfig::gapSmall);
        auto *own = plainBodyLabel(m_plan.ownBody, m_textColor, this);
        own->setObjectName(QStringLiteral("kxOwnBody"));
        column->addWidget(own);
        break;
    }
    case MessageBodyPlan::Layout::Forward: {
        auto *own = plainBodyLabel(m_plan.ownBody, m_textColor, this);
        own->setObjectName(QStringLiteral("kxOwnBody"));
        column->addWidget(own);
        auto *from = new QHBoxLayout;
        from->setSpacing(0);
        auto *fromLabel = new QLabel(KxLocalization::trans(this, QStringLiteral("From")) + QLatin1Char(' '), this);
        fromLabel->setObjectName(QStringLiteral("kxForwardFrom"));
        auto *name = new QLabel(m_plan.quotedSenderName, this);
        name->setTextFormat(Qt::PlainText);
        name->setObjectName(QStringLiteral("kxQuotedSender"));
        from->addWidget(fromLabel);
        from->addWidget(name);
        from->addStretch(1);
        column->addLayout(from);
        auto *divider = new QFrame(this);
        divider->setObjectName(QStringLiteral("kxForwardDivider"));
        divider->setFrameShape(QFrame::HLine);
        column->addWidget(divider);
        m_drawnWidget = buildDrawn(this);
        column->addWidget(m_drawnWidget);
        break;
    }
    }
}

MessageBody::~MessageBody() = default;

// Combines the plan with the row's own context. The drawn message may be a quoted one, while the
// identity and the file title come from the row's message or its chat. Needs a plan whose drawn
// message is set, so Fallback does not call it.
QWidget *MessageBody::buildDrawn(QWidget *parent)
{
    RendererRequest request;
    request.route = m_plan.route;
    request.drawn = m_plan.drawn;
    // A quoted message gets null here, so it offers no answers; otherwise the pointer is borrowed
    // from m_answers, which this widget owns.
    request.answers = m_plan.readOnly ? nullptr : m_answers.get();
    request.identityKey = identityKey(m_message);
    request.textColor = m_textColor;
    request.compact = m_compact;
    request.contentConversation = m_contentConversation;
    request.fileTitle = m_chat ? m_chat->conversationTitle() : QString();
    // Without a chat, or with an untitled one, the row's own Body names the file, uncut and not
    // the quoted message's.
    if (request.fileTitle.isEmpty() && m_message) request.fileTitle = m_message->body;
    QWidget *w = buildRenderer(request, parent);
    if (m_plan.route.renderer == MessageRenderer::RichText || m_plan.route.renderer == MessageRenderer::PlainDeleted)
        w->setContentsMargins(0, SizeConfig::gapTiny, 0, SizeConfig::gapTiny);
    return w;
}

// Takes the message as it is, neither copied nor shortened. A null message is allowed: the route
// then keeps its default and the identity is empty.
MessageContentView::MessageContentView(MessageModelPtr message, std::shared_ptr<ObjectModel> parentObject,
                                       std::optional<int> webViewMaxHeight, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("kxMessageContentView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    RendererRequest request;
    if (message) m_route = contentPaneRoute(*message);
    request.route = m_route;
    request.drawn = message;
    // Just the id, unlike a chat row's key, which adds the time.
    request.identityKey = message ? message->messageID : QString();
    request.textColor = QColor(); // the theme's text colour
    request.readMore = true;
    // The type id is lowered before the comparison, so its case in the message does not matter.
    request.italicGrey = message && message->bodyTypeID.toLower() == ContentKinds::TypeDeletedMessage;
    request.parentObject = std::move(parentObject);
    request.webViewMaxHeight = webViewMaxHeight;
    m_drawnWidget = buildRenderer(request, this);
    column->addWidget(m_drawnWidget);
    // An Empty route must take no room in the pane, so the view is fixed at 0 by 0 whatever its
    // layout would ask for.
    if (m_route.renderer == MessageRenderer::Empty) setFixedSize(0, 0);
}

} // namespace kx
