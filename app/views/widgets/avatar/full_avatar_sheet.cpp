/*
 * Shows one avatar at full size, going from a loading ring to either the picture or a text. The
 * constructor builds the ring and the close button and then starts load(), which downloads into
 * memory and hands the decoded image to display(). A null image is the one sign of failure between
 * them, whether the transfer or the decoding failed. The sheet may be destroyed during the
 * download, so load() holds it only through a guarded pointer.
 */
#include "views/widgets/avatar/full_avatar_sheet.h"

#include "helpers/data_helper.h"
#include "helpers/file_transfer.h"
#include "helpers/string_helper.h"
#include "models/object_model.h"
#include "platform/dialogs.h"
#include "platform/icon_font.h"
#include "providers/api/api_provider.h"
#include "providers/api/file_api.h"
#include "spawn.h"
#include "views/paint/painters.h"

#include <QBuffer>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <functional>

namespace kx {
namespace {

// A thin ring while the avatar loads.
class LoadingRing : public QWidget {
public:
    explicit LoadingRing(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("kxAvatarLoading"));
        setFixedSize(24, 24);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The inset of one pixel on each side leaves 22 of the 24 pixels for the ring and keeps
        // its stroke from being cut off at the widget's edge.
        paint::spinnerRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), Qt::white, 1.3, 90, -270);
    }
};

// The loaded avatar inside a circle with a thin white border, fitted whole.
class CircleImage : public QWidget {
public:
    CircleImage(QImage image, QWidget *parent)
        : QWidget(parent)
        , m_image(std::move(image))
    {
        setObjectName(QStringLiteral("kxAvatarImage"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    const QImage &image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paint::AvatarLook look;
        look.image = m_image;
        look.border = Qt::white;
        // One point of air around the circle.
        paint::avatarCircle(p, QRectF(rect()).adjusted(1, 1, -1, -1), look);
    }

private:
    QImage m_image;
};

} // namespace

FullAvatarSheet::FullAvatarSheet(const ObjectModel &object, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("kxFullAvatar"));
    // A plain QWidget subclass does not paint a style sheet background by itself; this attribute
    // makes it do so.
    setAttribute(Qt::WA_StyledBackground, true);
    m_stack = new QStackedLayout(this);
    m_stack->setStackingMode(QStackedLayout::StackAll);

    m_body = new QWidget(this);
    auto *layout = new QVBoxLayout(m_body);
    layout->addWidget(new LoadingRing(m_body), 0, Qt::AlignCenter);
    m_stack->addWidget(m_body);

    const QString name = DataHelper::getDisplayName(object.objectID, object.objectTypeID, object.name);
    // Worked out now because the object is not kept, and the text may be needed only after the
    // download has failed.
    m_errorText = name.size() <= 1 ? name : StringHelper::getInitialCharacter(name);

    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("kxAvatarClose"));
    close->setAutoRaise(true);
    close->setIcon(IconFont::icon(Icons::close, Qt::white));
    // The button is placed by hand and is not part of the stacked layout, so it has to be raised
    // to stay above the body.
    close->move(1, 30);
    close->raise();
    connect(close, &QToolButton::clicked, this, [this] { closeDialog(this); });
    m_close = close;

    // Kept last because a QCoro task runs at once up to its first suspension. If the transfer
    // ended without suspending, display() would already use the stack, the body, the error text
    // and the close button.
    spawn(this, load(QPointer<FullAvatarSheet>(this),
                     FileAPI::instance().getFileUrl(*object.avatarID, QStringLiteral("FullScreen"),
                                                    QString::number(object.updatedAt))));
}

// Static, with its arguments taken by value, so that the coroutine's own frame holds all it needs
// and does not rely on `this` after the wait.
QCoro::Task<> FullAvatarSheet::load(QPointer<FullAvatarSheet> self, QString url)
{
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    const QUrl address(url);
    const std::function<void(qint64, qint64)> noProgress;
    const FileTransferResult result = co_await transferToFile(APIProvider::network(), address, bytes, noProgress);
    // The sheet may have been closed during the transfer; nothing of it may be touched before this
    // check.
    if (!self) co_return;
    QImage image;
    if (result.ok) image.loadFromData(bytes.data());
    self->display(image);
}

void FullAvatarSheet::display(const QImage &image)
{
    QWidget *content;
    if (image.isNull()) {
        auto *label = new QLabel(this);
        label->setObjectName(QStringLiteral("kxAvatarError"));
        label->setTextFormat(Qt::PlainText);
        label->setText(m_errorText);
        label->setAlignment(Qt::AlignCenter);
        content = label;
    } else {
        content = new CircleImage(image, this);
    }
    m_stack->removeWidget(m_body);
    // Taking the body out of the layout does not destroy it. It would stay a child of the sheet,
    // with the ring still there beside the new content.
    m_body->deleteLater();
    m_body = content;
    m_stack->addWidget(content);
    // The new content was created after the button and so lies above it, where it would cover the
    // button and take its clicks.
    m_close->raise();
}

} // namespace kx
