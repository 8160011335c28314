#pragma once
// The editor of a contact group: its avatar (a picked image, uploaded on
// save) and its name. The save stores and sends what changed, reads the
// contact list again, and closes; nothing changed sends nothing.
#include "models/file_pick_info.h"
#include "views/screen.h"

#include <QCoroTask>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;

namespace kx {

class AvatarImageSource;
class AvatarPicker;
class ObjectModel;
class RefreshLoading;

class ObjectEditUserGroup : public Screen {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 200;
    static constexpr int kAvatarRadius = 40;

    // `images` (not owned) picks the avatar; null: the app's file pickers.
    explicit ObjectEditUserGroup(std::shared_ptr<ObjectModel> object, AvatarImageSource *images = nullptr,
                                 QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_field; }
    QLabel *errorLabel() const { return m_error; }
    AvatarPicker *avatar() const { return m_avatar; }
    const std::optional<FilePickInfo> &pickedImage() const { return m_picked; }
    bool isSaving() const { return m_saving; }

    // A picked image: the preview until the save uploads it.
    void setPickedImage(const FilePickInfo &file);
    QCoro::Task<> createGroup();

Q_SIGNALS:
    void savingChanged(bool saving);
    void saved();

private:
    void setSaving(bool saving);

    std::shared_ptr<ObjectModel> m_object;
    std::optional<FilePickInfo> m_picked;
    AvatarPicker *m_avatar;
    QLineEdit *m_field;
    QLabel *m_error;
    RefreshLoading *m_refresh;
    bool m_saving = false;
};

} // namespace kx
