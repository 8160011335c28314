#pragma once
// Where each routed message gets its widget. The text renderers are built
// here; the kinds with renderers of their own reach one seam per family,
// and a seam that gives nothing (or a renderer that fails) leaves the Body
// as plain text: no exception leaves a renderer.
#include "models/message_model.h"
#include "views/widgets/message/message_route.h"

#include <QColor>
#include <QString>
#include <memory>
#include <optional>

class QWidget;

namespace kx {

class MessageAnswers;
class ObjectModel;

// What a renderer is given.
struct RendererRequest {
    MessageRoute route;
    MessageModelPtr drawn;
    // The row's answer operations; nullptr in content panes and for a
    // quoted message, which is then read-only.
    const MessageAnswers *answers = nullptr;
    QString identityKey; // "<MessageID>_<UnixTime>" of the row's own message
    QColor textColor;
    bool compact = false;
    bool readMore = false;   // long texts collapse (content panes)
    bool italicGrey = false; // deleted messages in content panes
    QString fileTitle;       // files: the conversation's title, else the row's Body
    bool formAnswer = false; // files of a form answer: only their server copies
    std::optional<bool> contentConversation;
    std::shared_ptr<ObjectModel> parentObject; // content panes
    std::optional<int> webViewMaxHeight;
};

// The families whose renderers are built elsewhere; a test may put
// recording ones in their place.
class MessageRenderers {
public:
    virtual ~MessageRenderers();
    virtual QWidget *question(const RendererRequest &request, QWidget *parent);    // choices, dropdown
    virtual QWidget *picker(const RendererRequest &request, QWidget *parent);      // file/date/time/... pickers
    virtual QWidget *form(const RendererRequest &request, QWidget *parent);        // forms and their answers
    virtual QWidget *appointment(const RendererRequest &request, QWidget *parent); // appointments, calendars, channels
    virtual QWidget *placeOrContact(const RendererRequest &request,
                                    QWidget *parent); // places, traces, contacts, objects
    virtual QWidget *file(const RendererRequest &request, QWidget *parent);
    virtual QWidget *notification(const RendererRequest &request, QWidget *parent);
    virtual QWidget *webView(const RendererRequest &request, QWidget *parent);

    static MessageRenderers &instance();
    static void setInstance(std::shared_ptr<MessageRenderers> renderers);
    static void reset();
};

// The widget of a routed message. Never throws: a failure is logged and the
// Body shows as plain text.
QWidget *buildRenderer(const RendererRequest &request, QWidget *parent);

// The Body as plain, non-linked text (objectName "kxMessagePlainBody").
QWidget *plainBodyLabel(const QString &text, const QColor &color, QWidget *parent);

} // namespace kx

namespace kx {

// The widget of a routed message's own renderer family; nullptr when the
// family gives none for it (or fails), where buildRenderer would show the
// Body. For hosts that paint the Body themselves.
QWidget *buildSeamRenderer(const RendererRequest &request, QWidget *parent);

} // namespace kx
