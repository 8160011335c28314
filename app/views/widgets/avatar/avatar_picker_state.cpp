/*
 * Holds what the avatar picker knows about its picture and decides which source wins. Picks run as
 * coroutines that wait for the user, emit the result for the caller, store it and emit changed.
 * display() then works out the picture afresh from the stored record, pick and file id.
 */
#include "views/widgets/avatar/avatar_picker_state.h"

#include "helpers/string_helper.h"
#include "providers/api/file_api.h"
#include "views/widgets/avatar/icon_picker.h"

#include <QPointer>

namespace kx {

AvatarPickerState::AvatarPickerState(QString name, QString avatarFileId, QString avatarIcon, AvatarImageSource *images,
                                     QObject *parent)
    : QObject(parent)
    , m_name(std::move(name))
    , m_avatarFileId(std::move(avatarFileId))
    , m_images(images)
{
    if (!avatarIcon.isNull()) setAvatarIcon(avatarIcon);
}

void AvatarPickerState::setAvatarIcon(const std::optional<QString> &text)
{
    // Compares with the last text set here, not with the record, so setting the same text again
    // does not undo an icon picked since.
    if (!text || text == m_iconText) return;
    m_iconText = text;
    m_record = IconDataKavo::fromJsonString(*text);
    Q_EMIT changed();
}

AvatarPickerState::Display AvatarPickerState::display() const
{
    using K = Display::Kind;
    Display d;
    // Filled in for all kinds; names shorter than two characters are used whole.
    d.initials = m_name.size() >= 2 ? StringHelper::getInitialCharacter(m_name) : m_name;
    // The order of these tests is the precedence: an icon beats a picked image, and picked bytes
    // beat a path.
    if (m_record && m_record->hasIcon()) {
        d.kind = K::Icon;
        d.icon = m_record;
        return d;
    }
    if (m_picked && m_picked->bytes && !m_picked->bytes->isEmpty()) {
        d.kind = K::PickedBytes;
        d.bytes = *m_picked->bytes;
        return d;
    }
    if (m_picked && !m_picked->path.isEmpty()) {
        d.kind = K::PickedPath;
        d.path = m_picked->path;
        return d;
    }
    if (m_picked && m_picked->fileModel) {
        // A pick hides the stored avatar even when it yields no address; initials are then left.
        d.address = FileAPI::instance().getFileUrl(m_picked->fileModel->fileID, QStringLiteral("avatar"));
    } else if (!m_picked && !m_avatarFileId.isEmpty()) {
        d.address = FileAPI::instance().getImageUrl(m_avatarFileId, QStringLiteral("avatar"));
    }
    if (!d.address.isEmpty()) {
        d.kind = K::Address;
        d.imageKey = QStringLiteral("fileID_") + m_avatarFileId;
    }
    return d;
}

QCoro::Task<> AvatarPickerState::pickImage(QWidget *context, bool fromCamera)
{
    if (!m_images) co_return;
    QPointer<AvatarPickerState> self(this);
    std::optional<FilePickInfo> file = co_await m_images->pickAvatarImage(context, fromCamera);
    if (!self) co_return;
    // Emitted before the pick is stored, so a slot that calls display() still sees the old
    // picture.
    if (file) Q_EMIT imagePicked(*file);
    // No file clears an earlier pick too, which brings back the stored avatar.
    m_picked = std::move(file);
    Q_EMIT changed();
}

QCoro::Task<> AvatarPickerState::pickIcon(QWidget *context)
{
    QPointer<AvatarPickerState> self(this);
    // The icon picker gets a copy, so m_record stays unchanged while the user edits.
    auto current = m_record ? std::make_shared<IconDataKavo>(*m_record) : nullptr;
    const std::shared_ptr<IconDataKavo> edited = co_await IconPicker::show(context, current);
    if (!self) co_return;
    if (edited) Q_EMIT iconPicked(*edited);
    // A null result removes the icon, and display() falls through to the image or initials.
    m_record = edited ? std::optional<IconDataKavo>(*edited) : std::nullopt;
    Q_EMIT changed();
}

} // namespace kx
