#pragma once
// The app's one image component: a local file when it exists, else the
// server image through the shared file cache. While loading a small ring
// shows; what cannot be fetched or decoded shows the error glyph.
//
// Which source and which fit apply is CachedImagePlan's decision.
#include <QCoroTask>
#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace kx {

// Decodes an image file off the UI loop; a null image when Qt cannot read
// it or it is larger than any screen needs.
QCoro::Task<QImage> decodeImageFile(QString path);

// How an image fills its box.
enum class BoxFit { Cover, Contain, Fill, FitWidth, FitHeight, None, ScaleDown };

struct CachedImagePlan {
    enum class Source { Local, Network };
    Source source = Source::Network;
    BoxFit fit = BoxFit::Cover;
    bool usesBuilders = true; // the given builders apply to network images only

    // A local path naming an existing file wins, and the given fit is then
    // ignored; without a width the image covers its box, with one it fits
    // that width.
    static CachedImagePlan decide(const QString &localPath, std::optional<double> width, std::optional<BoxFit> fit);
    // Where an image of `image` size is drawn inside `box` under `fit`.
    static QRectF placement(const QSizeF &image, const QRectF &box, BoxFit fit);
};

class CachedImage : public QWidget {
    Q_OBJECT
public:
    enum class State { Loading, Loaded, Failed };
    using Builder = std::function<QWidget *(QWidget *parent)>;

    explicit CachedImage(QString address, QString localPath = {}, std::optional<double> width = std::nullopt,
                         std::optional<BoxFit> fit = std::nullopt, QWidget *parent = nullptr);

    // Shown instead of the ring while a network image loads, and instead
    // of the error glyph when it fails (network images only).
    void setPlaceholderBuilder(Builder builder);
    void setErrorBuilder(Builder builder);
    // With a tap target the whole image is clickable and emits tapped().
    void setTappable(bool tappable);
    bool isTappable() const { return m_tappable; }

    const CachedImagePlan &plan() const { return m_plan; }
    State state() const { return m_state; }
    const QImage &image() const { return m_image; }
    const QString &address() const { return m_address; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void tapped();
    void stateChanged(kx::CachedImage::State state);

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void start();
    void setState(State state);
    void showBuilt(const Builder &builder);

    QString m_address;
    QString m_localPath;
    std::optional<double> m_width;
    CachedImagePlan m_plan;
    Builder m_placeholder;
    Builder m_error;
    bool m_tappable = false;
    State m_state = State::Loading;
    QImage m_image;
    QWidget *m_built = nullptr;
};

} // namespace kx
