#include "spawn.h"
#include "views/widgets/others/cached_image.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/file_cache_manager.h"
#include "helpers/utils.h"
#include "platform/icon_font.h"
#include "root_zone.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QFileInfo>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QtConcurrentRun>

namespace kx {
namespace {

// Material Icons "error".
constexpr IconData kErrorGlyph{0xe000, IconFamily::Material};

QCoro::Task<> load(QPointer<CachedImage> self, CachedImagePlan plan, QString address, QString localPath,
                   std::function<void(const QImage &, bool)> done)
{
    QString path = localPath;
    if (plan.source == CachedImagePlan::Source::Network) {
        if (address.isEmpty()) {
            done({}, true);
            co_return;
        }
        // Not owned by the widget: the stream always completes, so this
        // coroutine ends even when the widget went first.
        std::unique_ptr<FileStream, void (*)(FileStream *)> stream(
            FileCacheManager::instance().getFileStream(address, nullptr), [](FileStream *s) { s->deleteLater(); });
        const auto [file, message, socketFailure] = co_await qCoro(stream.get(), &FileStream::completed);
        if (!self) co_return;
        if (file.isEmpty()) {
            // Only a failed connection is worth a line: name the host, never the address.
            if (socketFailure)
                Utils::logError(QStringLiteral("CachedImage: %1: %2").arg(QUrl(address).host(), message));
            done({}, true);
            co_return;
        }
        path = file;
    }
    const QImage image = co_await decodeImageFile(path);
    if (!self) co_return;
    done(image, false);
}

} // namespace

QCoro::Task<QImage> decodeImageFile(QString path)
{
    QFuture<QImage> decoded = QtConcurrent::run([path] {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        // Larger pictures than any screen are refused, not decoded (MB).
        reader.setAllocationLimit(256);
        return reader.read();
    });
    co_return co_await decoded;
}

CachedImagePlan CachedImagePlan::decide(const QString &localPath, std::optional<double> width,
                                        std::optional<BoxFit> fit)
{
    CachedImagePlan plan;
    const BoxFit byWidth = width ? BoxFit::FitWidth : BoxFit::Cover;
    if (!localPath.isEmpty() && QFileInfo(localPath).isFile()) {
        plan.source = Source::Local;
        plan.fit = byWidth;
        plan.usesBuilders = false;
        return plan;
    }
    plan.source = Source::Network;
    plan.fit = fit.value_or(byWidth);
    return plan;
}

QRectF CachedImagePlan::placement(const QSizeF &image, const QRectF &box, BoxFit fit)
{
    if (image.isEmpty() || box.isEmpty()) return {};
    const double sx = box.width() / image.width();
    const double sy = box.height() / image.height();
    QSizeF size = image;
    switch (fit) {
    case BoxFit::Fill: size = box.size(); break;
    case BoxFit::Cover: size = image * std::max(sx, sy); break;
    case BoxFit::Contain: size = image * std::min(sx, sy); break;
    case BoxFit::FitWidth: size = image * sx; break;
    case BoxFit::FitHeight: size = image * sy; break;
    case BoxFit::ScaleDown: size = image * std::min(1.0, std::min(sx, sy)); break;
    case BoxFit::None: break;
    }
    return QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(),
                  size.height());
}

CachedImage::CachedImage(QString address, QString localPath, std::optional<double> width, std::optional<BoxFit> fit,
                         QWidget *parent)
    : QWidget(parent)
    , m_address(std::move(address))
    , m_localPath(std::move(localPath))
    , m_width(width)
    , m_plan(CachedImagePlan::decide(m_localPath, width, fit))
{
    setObjectName(QStringLiteral("kxCachedImage"));
    if (m_width) setFixedWidth(int(*m_width));
    // Started from the loop, so builders set right after construction apply.
    QTimer::singleShot(0, this, [this] { start(); });
}

void CachedImage::setPlaceholderBuilder(Builder builder)
{
    m_placeholder = std::move(builder);
    if (m_state == State::Loading && m_plan.usesBuilders) showBuilt(m_placeholder);
}

void CachedImage::setErrorBuilder(Builder builder) { m_error = std::move(builder); }

void CachedImage::setTappable(bool tappable)
{
    m_tappable = tappable;
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QSize CachedImage::sizeHint() const
{
    if (m_image.isNull()) return {SizeConfig::kImageSpinner * 2, SizeConfig::kImageSpinner * 2};
    if (m_width && m_image.width() > 0) return {int(*m_width), int(*m_width * m_image.height() / m_image.width())};
    return m_image.size();
}

void CachedImage::start()
{
    QPointer<CachedImage> self(this);
    kx::spawn(load(self, m_plan, m_address, m_localPath, [self](const QImage &image, bool failed) {
        if (!self) return;
        self->m_image = image;
        self->setState(failed || image.isNull() ? State::Failed : State::Loaded);
    }));
}

void CachedImage::setState(State state)
{
    m_state = state;
    if (m_built) {
        m_built->deleteLater();
        m_built = nullptr;
    }
    if (state == State::Failed && m_plan.usesBuilders) showBuilt(m_error);
    updateGeometry();
    update();
    Q_EMIT stateChanged(state);
}

void CachedImage::showBuilt(const Builder &builder)
{
    if (m_built) m_built->deleteLater();
    m_built = builder ? builder(this) : nullptr;
    if (!m_built) return;
    m_built->setGeometry(rect());
    m_built->show();
}

void CachedImage::resizeEvent(QResizeEvent *)
{
    if (m_built) m_built->setGeometry(rect());
}

void CachedImage::paintEvent(QPaintEvent *)
{
    if (m_built) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = rect();
    switch (m_state) {
    case State::Loading: {
        const double side = SizeConfig::kImageSpinner;
        const QRectF ring(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
        p.setPen(QPen(AppTheme::placeholderGrey, 1));
        p.drawEllipse(ring.adjusted(1, 1, -1, -1));
        p.setPen(QPen(AppTheme::primary, 1));
        p.drawArc(ring.adjusted(1, 1, -1, -1), 90 * 16, -90 * 16);
        break;
    }
    case State::Failed: {
        const int side = SizeConfig::kImageErrorGlyph;
        const QPixmap glyph = IconFont::pixmap(kErrorGlyph, side, AppTheme::placeholderGrey, devicePixelRatioF());
        p.drawPixmap(QPointF(box.center().x() - side / 2.0, box.center().y() - side / 2.0), glyph);
        break;
    }
    case State::Loaded:
        p.setClipRect(box);
        p.drawImage(CachedImagePlan::placement(m_image.size(), box, m_plan.fit), m_image);
        break;
    }
}

void CachedImage::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_tappable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
    QWidget::mouseReleaseEvent(event);
}

} // namespace kx
