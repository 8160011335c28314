#pragma once
// What the avatar picker of the edit and create screens shows (a chosen icon,
// a freshly picked image, the current picture or initials) and what its
// three options do. Pictures come from the image pickers through one seam,
// AvatarImageSource; icons from IconPicker.
#include "models/file_pick_info.h"
#include "views/widgets/avatar/icon_data_kavo.h"

#include <QCoroTask>
#include <QObject>
#include <memory>
#include <optional>

class QWidget;

namespace kx {

// Where the avatar picker gets a picture from: the app's image pickers with
// cropping for avatars. Errors are the source's to show; it answers none then.
class AvatarImageSource {
public:
    virtual ~AvatarImageSource() = default;
    virtual QCoro::Task<std::optional<FilePickInfo>> pickAvatarImage(QWidget *context, bool fromCamera) = 0;
};

class AvatarPickerState : public QObject {
    Q_OBJECT
public:
    // What the picker shows, first match.
    struct Display {
        enum class Kind { Icon, PickedBytes, PickedPath, Address, Initials };
        Kind kind = Kind::Initials;
        std::optional<IconDataKavo> icon;
        QByteArray bytes;
        QString path;
        QString address;  // the recent file at the "avatar" size, or the current picture at 256
        QString imageKey; // "fileID_" + the avatar file id
        QString initials; // "" for an empty name
    };

    AvatarPickerState(QString name, QString avatarFileId, QString avatarIcon, AvatarImageSource *images,
                      QObject *parent = nullptr);

    // A rebuild with another icon text parses it anew; none leaves the icon.
    void setAvatarIcon(const std::optional<QString> &text);
    Display display() const;
    const std::optional<FilePickInfo> &picked() const { return m_picked; }
    const std::optional<IconDataKavo> &record() const { return m_record; }

    // The sheet's entries. A cancelled pick clears an earlier one from the
    // display; closing the icon editor without confirming removes the icon.
    QCoro::Task<> pickImage(QWidget *context, bool fromCamera);
    QCoro::Task<> pickIcon(QWidget *context);

Q_SIGNALS:
    void changed();
    // The caller's values: a picked file, or an edited icon record.
    void imagePicked(const FilePickInfo &file);
    void iconPicked(const IconDataKavo &record);

private:
    QString m_name;
    QString m_avatarFileId;
    std::optional<QString> m_iconText;
    AvatarImageSource *m_images;
    std::optional<FilePickInfo> m_picked;
    std::optional<IconDataKavo> m_record;
};

} // namespace kx
