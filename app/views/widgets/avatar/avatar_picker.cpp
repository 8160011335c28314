/*
 * Draws the avatar that AvatarPickerState describes and turns clicks and keys into its pick
 * coroutines. The state emits changed after a pick; refresh() then decodes the picked data once
 * and schedules a repaint, while paintEvent() asks the state again what to show. Pictures with an
 * address come from AvatarImages instead, whose ready signal also triggers a repaint. The picked
 * file or icon record is passed on through this widget's own signals.
 */
#include "views/widgets/avatar/avatar_picker.h"

#include "config/app_theme.h"
#include "helpers/alert_helper.h"
#include "platform/icon_font.h"
#include "spawn.h"
#include "views/paint/avatar_painter.h"
#include "views/paint/painters.h"
#include "views/widgets/avatar/avatar_images.h"
#include "views/widgets/pickers/file_pickers.h"

#include <QBuffer>
#include <QImageReader>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace kx {
namespace {

constexpr IconData kCameraPlus{0xF0EDB, IconFamily::Mdi};
constexpr IconData kImage{0xF02E9, IconFamily::Mdi};
constexpr IconData kCameraOutline{0xF0D5D, IconFamily::Mdi};
constexpr IconData kEmoticon{0xF0C68, IconFamily::Mdi};
constexpr double kLargeRadius = 50;
constexpr int kSmallGlyph = 16;
constexpr int kLargeGlyph = 24;
constexpr qreal kSpinnerSide = 20;
constexpr int kMaxDecodeMegabytes = 256;

const QColor kFaceGrey(0xEE, 0xEE, 0xEE);

QImage decode(QIODevice *device)
{
    // Applies the orientation stored in the file, so a camera photo stands upright, and refuses
    // images that need more than 256 MB. Either a refusal or unreadable data gives a null image.
    QImageReader reader(device);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kMaxDecodeMegabytes);
    return reader.read();
}

} // namespace

QCoro::Task<std::optional<FilePickInfo>> FilePickersAvatarSource::pickAvatarImage(QWidget *, bool fromCamera)
{
    // The temporary FilePickers lives until this whole expression ends, so it outlasts the wait
    // for the user.
    co_return co_await FilePickers().pickImage(true, fromCamera,
                                               [](const QString &message) { AlertHelper::showError(message); });
}

// A source passed in must outlive the picks made through it. The fallback m_defaultSource is
// declared before m_state and so already exists when its address is handed over.
AvatarPicker::AvatarPicker(double radius, QString name, QString avatarFileId, QString avatarIcon,
                           AvatarImageSource *images, QWidget *parent)
    : QWidget(parent)
    , m_radius(radius)
    , m_state(new AvatarPickerState(std::move(name), std::move(avatarFileId), std::move(avatarIcon),
                                    images ? images : &m_defaultSource, this))
{
    setObjectName(QStringLiteral("kxAvatarPicker"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_state, &AvatarPickerState::changed, this, &AvatarPicker::refresh);
    connect(m_state, &AvatarPickerState::imagePicked, this, &AvatarPicker::imagePicked);
    connect(m_state, &AvatarPickerState::iconPicked, this, &AvatarPicker::iconPicked);
    // Repaints for whichever address became ready; paintEvent() looks up its own address, so a
    // foreign one costs only a redraw.
    connect(&AvatarImages::instance(), &AvatarImages::ready, this, [this] { update(); });
    // The state may have emitted changed in its constructor, before the connections above, so the
    // first refresh is made by hand.
    refresh();
}

void AvatarPicker::refresh()
{
    const auto d = m_state->display();
    // Cleared first, so a change to an icon, address or initials, or a file that does not open,
    // leaves no earlier pick behind.
    m_picked = {};
    if (d.kind == AvatarPickerState::Display::Kind::PickedBytes) {
        // QBuffer works on this local copy, which must be declared before it to outlive it.
        QByteArray bytes = d.bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        m_picked = decode(&buffer);
    } else if (d.kind == AvatarPickerState::Display::Kind::PickedPath) {
        QFile file(d.path);
        if (file.open(QIODevice::ReadOnly)) m_picked = decode(&file);
    }
    update();
}

QSize AvatarPicker::sizeHint() const
{
    // Rounded up so that a fractional radius is not clipped: 20.3 gives a side of 41.
    const int side = int(std::ceil(2 * m_radius));
    return {side, side};
}

void AvatarPicker::openOptions()
{
    if (m_directImagePick) {
        spawn(this, m_state->pickImage(this, false));
        return;
    }
    // Closes the earlier menu before m_menu is replaced, so at most one stays open.
    // WA_DeleteOnClose frees each menu and the QPointer then turns null.
    if (m_menu) m_menu->close();
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("kxAvatarPickerOptions"));
    const QColor glyph = AppTheme::current().iconColor;
    QPointer<AvatarPicker> self(this);
    menu->addAction(IconFont::icon(kImage, glyph), tr("Pick an image"), this,
                    [this] { spawn(this, m_state->pickImage(this, false)); });
    menu->addAction(IconFont::icon(kCameraOutline, glyph), tr("Capture by camera"), this,
                    [this] { spawn(this, m_state->pickImage(this, true)); });
    menu->addAction(IconFont::icon(kEmoticon, glyph), tr("Pick an icon"), this,
                    [this] { spawn(this, m_state->pickIcon(this)); });
    m_menu = menu;
    menu->popup(mapToGlobal(rect().bottomLeft()));
}

void AvatarPicker::mouseReleaseEvent(QMouseEvent *event)
{
    // Acts on release inside the widget, so dragging off before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) openOptions();
}

void AvatarPicker::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
        return openOptions();
    // Other keys go to the base class, which lets them travel on to the parent.
    QWidget::keyPressEvent(event);
}

void AvatarPicker::paintEvent(QPaintEvent *)
{
    using K = AvatarPickerState::Display::Kind;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = m_radius;
    const QRectF square(0, 0, 2 * r, 2 * r);
    const auto d = m_state->display();
    QColor rim = AppTheme::primary;
    rim.setAlphaF(0.4);

    if (d.kind == K::Icon) {
        paint::iconAvatar(p, square, d.icon->toString());
    } else {
        paint::AvatarLook look;
        look.background = kFaceGrey;
        look.border = rim;
        look.foreground = Qt::black;
        look.fontPixelSize = r / 2;
        look.cover = true;
        if (d.kind == K::PickedBytes || d.kind == K::PickedPath) look.image = m_picked;
        // Painting itself starts the download on a miss; the image is null until ready brings the
        // next repaint.
        if (d.kind == K::Address) look.image = AvatarImages::instance().image(d.address);
        if (d.kind == K::Initials) look.initials = d.initials;
        paint::avatarCircle(p, square, look);
        // A picture still loading, or one that failed, shows the ring.
        if (d.kind == K::Address && look.image.isNull()) {
            const QRectF ring(square.center() - QPointF(kSpinnerSide / 2, kSpinnerSide / 2),
                              QSizeF(kSpinnerSide, kSpinnerSide));
            paint::spinnerRing(p, ring, AppTheme::placeholderGrey, 4, 90);
        }
    }

    // The camera badge sits in the lower right corner of the square: for r = 35 its side is 20 and
    // it starts at (50, 50). It is drawn last to stay above the picture.
    const double side = r / 1.75;
    const QRectF badge(2 * r - side, 2 * r - side, side, side);
    p.setPen(QPen(AppTheme::placeholderGrey, 1));
    p.setBrush(kFaceGrey);
    // The one-pixel pen is centred on the outline, so half a pixel of inset keeps the stroke
    // inside the badge.
    p.drawEllipse(badge.adjusted(0.5, 0.5, -0.5, -0.5));
    p.setFont(IconFont::font(kCameraPlus.family, r <= kLargeRadius ? kSmallGlyph : kLargeGlyph));
    p.setPen(Qt::black);
    p.drawText(badge, Qt::AlignCenter, IconFont::text(kCameraPlus));
}

} // namespace kx
