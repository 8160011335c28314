#pragma once
// "Publish settings": the bucket under which shared objects go to the feed
// or the profile. The user may start from a template, set the general
// settings, pick an avatar (uploaded at once), a name and a tag line; the
// check action hands the object and the template to the opener's handler,
// awaited under the busy cover. Only the avatar upload is sent from here.
#include "platform/overlay.h"
#include "views/screen.h"

#include <QCoroTask>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace kx {

class AvatarPicker;
class FilePickInfo;
struct IconDataKavo;
class ObjectGeneralInfo;
class ObjectModel;
using ObjectModelPtr = std::shared_ptr<ObjectModel>;

class ObjectPublishSetting : public Screen {
    Q_OBJECT
public:
    using DoneHandler = std::function<QCoro::Task<>(ObjectModelPtr object, ObjectModelPtr templateObject)>;

    ObjectPublishSetting(ObjectModelPtr object, ObjectModelPtr templateObject, QWidget *parent = nullptr);
    ~ObjectPublishSetting() override;

    void setDoneHandler(DoneHandler handler) { m_done = std::move(handler); }
    // The screen over `context`'s window, as its opener shows it (a dialog
    // across the window); ends when it is closed.
    static QCoro::Task<> open(QWidget *context, ObjectModelPtr object, ObjectModelPtr templateObject,
                              DoneHandler onDone);
    // Shows a page already made, as open() does.
    static QCoro::Task<> present(QWidget *context, ObjectPublishSetting *page);

    const ObjectModelPtr &workingObject() const { return m_working; }
    const ObjectModelPtr &templateObject() const { return m_template; }
    bool isBusy() const { return m_busy > 0; }
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *tagLineField() const { return m_tagLine; }
    QLabel *nameError() const { return m_nameError; }
    ObjectGeneralInfo *generalInfo() const { return m_general; }

    // The working object takes the source's description (the copy rule).
    void copyFrom(const ObjectModel &source);
    QCoro::Task<> useTemplate();
    void clearTemplate();
    QCoro::Task<> avatarFilePicked(FilePickInfo file);
    void avatarIconPicked(const IconDataKavo &icon);
    QCoro::Task<> confirm();

    QSize sizeHint() const override;

protected:
    void applyTheme() override;

private:
    void setBusy(bool on);
    void rebuildTemplateRow();
    void rebuildAvatar();

    ObjectModelPtr m_working;
    ObjectModelPtr m_template;
    DoneHandler m_done;
    int m_busy = 0;
    std::unique_ptr<Overlay::LoadingHandle> m_cover;
    QVBoxLayout *m_form;
    QToolButton *m_useTemplate = nullptr;
    QWidget *m_templateBox = nullptr;
    QVBoxLayout *m_templateLayout = nullptr;
    ObjectGeneralInfo *m_general = nullptr;
    QWidget *m_avatarBox = nullptr;
    AvatarPicker *m_avatar = nullptr;
    QLineEdit *m_name;
    QLabel *m_nameError;
    QLineEdit *m_tagLine;
};

} // namespace kx
