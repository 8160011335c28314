#pragma once
// The tappable avatar of the edit and create screens: the current picture, a
// freshly picked image or a chosen icon, with a camera badge; a click offers
// "Pick an image", "Capture by camera" and "Pick an icon". Nothing is
// uploaded here: the caller gets the picked file or icon record by signal.
#include "views/widgets/avatar/avatar_picker_state.h"

#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QWidget>

namespace kx {

// The app's image pickers as the avatar picker's picture source; their
// problems show as error toasts.
class FilePickersAvatarSource : public AvatarImageSource {
public:
    QCoro::Task<std::optional<FilePickInfo>> pickAvatarImage(QWidget *context, bool fromCamera) override;
};

class AvatarPicker : public QWidget {
    Q_OBJECT
public:
    // `images` is not owned; null uses the app's file pickers.
    AvatarPicker(double radius, QString name, QString avatarFileId, QString avatarIcon,
                 AvatarImageSource *images = nullptr, QWidget *parent = nullptr);

    AvatarPickerState &state() { return *m_state; }
    // The open option menu, if any (tests, keyboard users).
    QMenu *optionMenu() const { return m_menu; }
    void openOptions();
    // A tap picks an image from the device at once, without the options
    // (the desktop's create screens).
    void setDirectImagePick(bool direct) { m_directImagePick = direct; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    // A picked file, or an edited icon record.
    void imagePicked(const kx::FilePickInfo &file);
    void iconPicked(const kx::IconDataKavo &record);

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh();

    double m_radius;
    FilePickersAvatarSource m_defaultSource;
    AvatarPickerState *m_state;
    QImage m_picked; // decoded picked bytes or file
    QPointer<QMenu> m_menu;
    bool m_directImagePick = false;
};

} // namespace kx
