#pragma once
// The three screens that create a conversation on the server and then open
// it: CreateChat (one contact, one-to-one; it leads to the other two),
// CreateGroup (name, optional avatar, chosen contacts) and CreateChannel
// (name, optional avatar; only the creator is a member at first). A chosen
// picture that cannot be uploaded stops the creation with an error.
#include "models/file_pick_info.h"
#include "views/screen.h"
#include "views/widgets/avatar/icon_data_kavo.h"

#include <QCoroTask>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace kx {

class AvatarPicker;
class ContactListView;
class ContactListViewNotifier;

// The parts the three screens share: the app bar with its check mark and
// the loading cover.
class CreateConversationBase : public Screen {
    Q_OBJECT
public:
    QToolButton *checkButton() const { return m_check; }
    bool isLoading() const { return m_loading; }

protected:
    CreateConversationBase(const char *title, bool checkDisabledWhileLoading, QWidget *parent);
    // `body` goes under the app bar.
    void setBody(QWidget *body);
    void setLoading(bool loading);
    virtual QCoro::Task<> create() = 0;
    // Opens the new conversation in place of this screen.
    void openChat(const QString &conversationID);

    void applyTheme() override;

private:
    QToolButton *m_check;
    bool m_checkDisabledWhileLoading;
    bool m_loading = false;
    std::shared_ptr<void> m_cover;
};

class CreateChat : public CreateConversationBase {
    Q_OBJECT
public:
    explicit CreateChat(QWidget *parent = nullptr);
    ContactListView *contacts() const { return m_contacts; }

protected:
    QCoro::Task<> create() override;

private:
    ContactListViewNotifier *m_selected;
    ContactListView *m_contacts;
};

// The name and avatar form of a group or channel.
class CreateNamedConversation : public CreateConversationBase {
    Q_OBJECT
public:
    static constexpr int kNameMaxLength = 200;
    static constexpr double kAvatarRadius = 48;

    QLineEdit *nameField() const { return m_name; }
    QLabel *nameError() const { return m_nameError; }
    AvatarPicker *avatarPicker() const { return m_avatar; }
    const std::optional<FilePickInfo> &pickedFile() const { return m_file; }
    const std::optional<IconDataKavo> &pickedIcon() const { return m_icon; }

protected:
    CreateNamedConversation(const char *title, const char *label, const char *required, QWidget *parent);
    // The form (avatar, name, its message) for the body's top.
    QWidget *form() const { return m_form; }
    // The body: the form over the contacts to pick, inset from the sides.
    ContactListView *setContactsBody(ContactListViewNotifier *selected);
    // Shows the field's message; false when the name is empty.
    bool validate();
    // The uploaded picture's id; none without a picked file; throws
    // nothing: an upload that fails gives an empty text.
    QCoro::Task<std::optional<QString>> uploadAvatar(QString objectID);
    std::optional<QString> iconText() const;

private:
    QWidget *m_form;
    AvatarPicker *m_avatar;
    QLineEdit *m_name;
    QLabel *m_nameError;
    QString m_required;
    std::optional<FilePickInfo> m_file;
    std::optional<IconDataKavo> m_icon;
};

class CreateGroup : public CreateNamedConversation {
    Q_OBJECT
public:
    explicit CreateGroup(QWidget *parent = nullptr);
    ContactListView *contacts() const { return m_contacts; }

protected:
    QCoro::Task<> create() override;

private:
    ContactListViewNotifier *m_selected;
    ContactListView *m_contacts;
};

class CreateChannel : public CreateNamedConversation {
    Q_OBJECT
public:
    // Without `openChat` the screen closes with the new channel's id as its result.
    explicit CreateChannel(bool openChat, QWidget *parent = nullptr);

protected:
    QCoro::Task<> create() override;

private:
    bool m_openChat;
};

} // namespace kx
