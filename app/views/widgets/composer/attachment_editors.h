#pragma once
// The choosers and editors the attachment sheet opens after it closed: the
// contact chooser, the structured-message editors, the bucket creator and the
// template chooser. One seam, so the sheet does not depend on them; the
// desktop implementation answers none for the editors not built in, the fake
// answers what a test scripts and records what was opened.
#include "blocs/chat/chat_bloc.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace kx {

class ObjectModel;

class AttachmentEditors {
public:
    virtual ~AttachmentEditors();
    // Contacts and user groups, several at once; empty when the user left.
    virtual QCoro::Task<std::vector<std::shared_ptr<ObjectModel>>> chooseContacts(QWidget *context, QString title);
    // The editor of a structured message (Form, WebView, Channel, Calendar,
    // Appointment) for `conversationID`; none when the user left.
    virtual QCoro::Task<std::optional<Json>> createMessage(QWidget *context, ChatInputType type,
                                                           QString conversationID);
    // A new bucket, created on the server; none when the user left.
    virtual QCoro::Task<std::shared_ptr<ObjectModel>> createBucket(QWidget *context);
    // The user's message templates, several at once; empty when the user left.
    virtual QCoro::Task<std::vector<std::shared_ptr<ObjectModel>>> chooseTemplates(QWidget *context, QString title);

    static AttachmentEditors &instance();
    static void setInstance(std::shared_ptr<AttachmentEditors> editors);
    static void reset(); // back to the desktop implementation
};

// Answers the scripted values; `opened` names each chooser or editor opened,
// in order ("contacts", "bucket", "templates", or the ChatInputType's name).
class FakeAttachmentEditors : public AttachmentEditors {
public:
    std::vector<std::shared_ptr<ObjectModel>> contacts;
    std::optional<Json> message;
    std::shared_ptr<ObjectModel> bucket;
    std::vector<std::shared_ptr<ObjectModel>> templates;
    QStringList opened;
    QStringList titles;

    QCoro::Task<std::vector<std::shared_ptr<ObjectModel>>> chooseContacts(QWidget *context, QString title) override;
    QCoro::Task<std::optional<Json>> createMessage(QWidget *context, ChatInputType type,
                                                   QString conversationID) override;
    QCoro::Task<std::shared_ptr<ObjectModel>> createBucket(QWidget *context) override;
    QCoro::Task<std::vector<std::shared_ptr<ObjectModel>>> chooseTemplates(QWidget *context, QString title) override;
};

// The value's name: "Photos", "ActionMessage" ...
QString chatInputTypeName(ChatInputType type);

} // namespace kx
