#pragma once
// The "Messages" and "Buckets" tabs of the templates screen: each a named
// object list of its own holder, and the screen that makes a message
// template (a chat of its owner whose messages are the template).
#include "views/screens/conversation/create_conversation_screens.h"
#include "views/screens/objects/object_list_page.h"
#include "views/widgets/list_view/item_feature_flag.h"

#include <QStringList>
#include <optional>

namespace kx {

class DebounceTimer;

// The row actions of a template list: share, tag and copy for everyone;
// delete (and, for buckets, edit, lock and visibility) for the owner only.
ItemFeatureFlag templateFeatureFlag(const ObjectModel &object, bool bucket);

class TemplateList : public ObjectListPage {
    Q_OBJECT
public:
    ~TemplateList() override;
    // A given text (also "") filters by text and the tags are not looked
    // at; otherwise given tags filter at once.
    void filter(const std::optional<QStringList> &tags, const std::optional<QString> &text);
    DebounceTimer *debounce() const { return m_debounce; }
    // Pull to refresh.
    void refresh();

protected:
    TemplateList(SCREEN screen, bool bucket, QWidget *parent);
    void showState() override;

private:
    DebounceTimer *m_debounce;
};

class MessageTemplates : public TemplateList {
    Q_OBJECT
public:
    explicit MessageTemplates(QWidget *parent = nullptr);
};

class BucketTemplates : public TemplateList {
    Q_OBJECT
public:
    explicit BucketTemplates(QWidget *parent = nullptr);
};

// "Create template": name and avatar; the new template's chat then takes
// the screen's place.
class CreateTemplateScreen : public CreateNamedConversation {
    Q_OBJECT
public:
    static constexpr const char *kRouteName = "create_message_template";
    explicit CreateTemplateScreen(QWidget *parent = nullptr);

protected:
    QCoro::Task<> create() override;
};

} // namespace kx
