/*
 * Shows a QR code for a link held by a separate state object, together with a countdown bar, a
 * failure message and two optional buttons. The widget keeps no loading logic of its own: it
 * passes its options to the state through configure(), and the state's changed() signal leads back
 * to refresh(), which sets what is visible from the state's current answers. The code view encodes
 * the link into a matrix and paints it, or a ring while the state is loading. The child widgets
 * must exist before the state is connected, since refresh() uses them without checking.
 */
#include "spawn.h"
#include "views/widgets/qr_code/qr_code_image.h"

#include "config/app_theme.h"
#include "helpers/alert_helper.h"
#include "helpers/utils.h"
#include "locale/kx_localization.h"
#include "platform/icon_font.h"
#include "models/qr_code_data.h"
#include "root_zone.h"
#include "views/widgets/qr_code/qr_code_image_state.h"
#include "views/widgets/qr_code/qr_code_painter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace kx {
namespace {

constexpr int kAreaShrink = 20; // the area is at least size - 20 square
constexpr int kBarHeight = 4;
constexpr qreal kBarRadius = 5;
constexpr int kRingSize = 20; // the loading ring
constexpr int kRingStroke = 3;
constexpr int kButtonIcon = 24;
const QColor kBarTrack(0xEE, 0xEE, 0xEE);

// The code itself, the loading ring, or nothing.
class CodeView : public QWidget {
public:
    CodeView(QrCodeImageState *state, int size, QWidget *parent)
        : QWidget(parent)
        , m_state(state)
        , m_size(size)
    {
        setObjectName(QStringLiteral("kxQrCode"));
        setFixedSize(size, size);
    }
    void setSide(int size)
    {
        m_size = size;
        setFixedSize(size, size);
    }
    void relink()
    {
        // refresh() comes here on every change of the state, countdown steps included, so the link
        // is encoded again only when it differs. m_link and m_matrix always change together.
        if (m_link != m_state->link()) {
            m_link = m_state->link();
            m_matrix = QrCodePainter::encode(m_link);
        }
        // Repaints even with the same link, because loading may have begun or ended.
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Loading is tested before the link, so the ring replaces a code that is still held from
        // before.
        if (m_state->loading()) {
            p.setRenderHint(QPainter::Antialiasing);
            QPen pen(palette().color(QPalette::Mid), kRingStroke);
            pen.setCapStyle(Qt::RoundCap);
            p.setPen(pen);
            // Centred in the view: at a side of 180 the ring spans 80 to 100 in both directions.
            const QRectF ring(QPointF(width() - kRingSize, height() - kRingSize) / 2, QSizeF(kRingSize, kRingSize));
            // Qt counts arcs in sixteenths of a degree, from three o'clock and counter-clockwise.
            // This one starts at the top and runs clockwise over three quarters of the circle.
            p.drawArc(ring, 90 * 16, -270 * 16);
            return;
        }
        if (m_link.isEmpty()) return;
        QrCodePainter::paint(p, QRectF(rect()), m_matrix, QrCodePainter::appIcon());
    }

private:
    QrCodeImageState *m_state;
    int m_size;
    QString m_link;
    QrMatrix m_matrix;
};

// Time left until the next code: a blue bar over a grey track.
class CountdownBar : public QWidget {
public:
    explicit CountdownBar(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("kxQrCountdown"));
        setFixedHeight(kBarHeight);
        m_animation.setDuration(1000);
        connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_shown = v.toReal();
            update();
        });
    }
    void setFraction(qreal fraction)
    {
        // The 1 is added because qFuzzyCompare does not work against 0, which an empty bar would
        // give. The comparison is with the target, not with the drawn value, so a refresh that
        // changes nothing lets a running animation go on.
        if (qFuzzyCompare(fraction + 1, m_target + 1)) return;
        m_target = fraction;
        m_animation.stop();
        // A hidden bar jumps straight to the value, so it does not slide from an outdated one when
        // it appears.
        if (!isVisible()) {
            m_shown = fraction;
            return;
        }
        // Starts from what is drawn now, so a new target in the middle of an animation causes no
        // jump.
        m_animation.setStartValue(m_shown);
        m_animation.setEndValue(fraction);
        m_animation.start();
    }
    qreal fraction() const { return m_target; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kBarTrack);
        p.drawRoundedRect(QRectF(rect()), kBarRadius, kBarRadius);
        p.setBrush(AppTheme::primary);
        // The bar's width follows the animated value: at 0.5 a bar of 180 is blue for 90.
        p.drawRoundedRect(QRectF(0, 0, width() * m_shown, height()), kBarRadius, kBarRadius);
    }

private:
    QVariantAnimation m_animation;
    // m_target is the fraction last asked for; m_shown is the one painted, which trails behind it
    // while the animation runs. Both start full.
    qreal m_target = 1;
    qreal m_shown = 1;
};

QToolButton *iconButton(QWidget *parent, const IconData &icon, const QString &text, const char *name)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setIcon(IconFont::icon(icon, b->palette().color(QPalette::ButtonText), kButtonIcon));
    b->setIconSize(QSize(kButtonIcon, kButtonIcon));
    b->setText(text);
    return b;
}

} // namespace

QrCodeImage::QrCodeImage(const Options &options, QWidget *parent)
    : QrCodeImage(options, new QrCodeImageState(QrCodeImageState::TickSource::OwnTimer), parent)
{}

QrCodeImage::QrCodeImage(const Options &options, QrCodeImageState *state, QWidget *parent)
    : QWidget(parent)
    , m_options(options)
    , m_state(state)
{
    setObjectName(QStringLiteral("kxQrCodeImage"));
    // The widget takes over the state it is given, which is then deleted with it; the caller must
    // not delete it as well.
    m_state->setParent(this);
    build();
    connect(m_state, &QrCodeImageState::changed, this, &QrCodeImage::refresh);
    // Connected before configuring, so that a change reported during configure() is not missed.
    // The refresh after it sets the first look even if configure() reports none.
    m_state->configure(m_options.id, m_options.linkType, m_options.shareCodeMode);
    refresh();
}

QrCodeImage::~QrCodeImage() = default;

QrCodeImage::Options QrCodeImage::signInCode(const QString &oneTimeToken, int size)
{
    // The share-code mode stays empty and both button flags stay false, as Options sets them by
    // default.
    Options o;
    o.id = oneTimeToken;
    o.linkType = QrTypes::QrTypeWebLogin;
    o.size = size;
    return o;
}

void QrCodeImage::build()
{
    auto *column = new QVBoxLayout(this);
    column->setAlignment(Qt::AlignCenter);
    // At the default size of 180 the area is 160; sizes below 20 give 0 and not a negative width.
    const int area = std::max(0, m_options.size - kAreaShrink);

    m_code = new CodeView(m_state, m_options.size, this);
    column->addWidget(m_code, 0, Qt::AlignHCenter);

    m_bar = new CountdownBar(this);
    m_bar->setFixedWidth(m_options.size);
    column->addWidget(m_bar, 0, Qt::AlignHCenter);

    m_failure = new QWidget(this);
    m_failure->setObjectName(QStringLiteral("kxQrFailure"));
    auto *failure = new QVBoxLayout(m_failure);
    failure->setContentsMargins(0, 0, 0, 0);
    m_failureText = new QLabel(m_failure);
    m_failureText->setObjectName(QStringLiteral("kxQrFailureText"));
    // Plain text, so that markup characters in a translation are shown as they are.
    m_failureText->setTextFormat(Qt::PlainText);
    m_failureText->setAlignment(Qt::AlignCenter);
    m_failureText->setWordWrap(true);
    QPalette red = m_failureText->palette();
    red.setColor(QPalette::WindowText, AppTheme::errorColor);
    m_failureText->setPalette(red);
    failure->addWidget(m_failureText);
    m_retry = new QPushButton(KxLocalization::trans(this, QStringLiteral("Retry")), m_failure);
    m_retry->setObjectName(QStringLiteral("kxQrRetry"));
    // Retry goes straight to the state; the widget changes only when the state reports back
    // through changed().
    connect(m_retry, &QPushButton::clicked, m_state, &QrCodeImageState::retry);
    failure->addWidget(m_retry, 0, Qt::AlignHCenter);
    column->addWidget(m_failure, 0, Qt::AlignHCenter);
    // The fixed width makes the wrapped message break at the code's width: with 180 and an area of
    // 160 it is 180.
    m_failure->setFixedWidth(std::max(m_options.size, area));

    m_buttons = new QWidget(this);
    auto *row = new QHBoxLayout(m_buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setAlignment(Qt::AlignCenter);
    m_manageButton = iconButton(m_buttons, Icons::group, KxLocalization::trans(this, QStringLiteral("Manage Access")),
                                "kxQrManageAccess");
    // The options are read at the time of the click, so values given later through setOptions()
    // are the ones sent.
    connect(m_manageButton, &QToolButton::clicked, this,
            [this] { Q_EMIT manageAccessRequested(m_options.id, m_options.linkType, m_options.ownerId); });
    row->addWidget(m_manageButton);
    m_shareButton = iconButton(m_buttons, Icons::share, KxLocalization::trans(this, m_options.shareLabel), "kxQrShare");
    connect(m_shareButton, &QToolButton::clicked, this, &QrCodeImage::share);
    row->addWidget(m_shareButton);
    column->addWidget(m_buttons, 0, Qt::AlignHCenter);
    // The least area, also while only the loading ring shows.
    column->setSizeConstraint(QLayout::SetMinimumSize);
    m_code->parentWidget()->setMinimumWidth(area);
}

void QrCodeImage::setOptions(const Options &options)
{
    // Kept before the options are overwritten, as the fixed sizes are set again only when the side
    // really changes.
    const int oldSize = m_options.size;
    m_options = options;
    if (oldSize != m_options.size) {
        // The member is a plain QWidget because CodeView is known only inside this source file;
        // build() puts nothing else there, which is what makes the cast valid.
        static_cast<CodeView *>(m_code)->setSide(m_options.size);
        m_bar->setFixedWidth(m_options.size);
    }
    m_shareButton->setText(KxLocalization::trans(this, m_options.shareLabel));
    m_state->configure(m_options.id, m_options.linkType, m_options.shareCodeMode);
    refresh();
}

void QrCodeImage::refresh()
{
    // Empty, failed and code shown exclude one another, and empty comes first: a state that is
    // empty shows neither the code nor the failure, even if it also reports failed.
    const bool empty = m_state->isEmpty();
    const bool failed = !empty && m_state->failed();
    const bool codeShown = !empty && !failed;
    m_code->setVisible(codeShown);
    static_cast<CodeView *>(m_code)->relink();
    auto *bar = static_cast<CountdownBar *>(m_bar);
    // Set before the bar's visibility, so a bar about to appear is still hidden here and takes its
    // value without animation. The cast to qreal avoids a whole-number division, which would give
    // 0 for any countdown below the start value.
    bar->setFraction(qreal(m_state->countdown()) / QrCodeImageState::kCountdownStart);
    m_bar->setVisible(codeShown && !m_state->loading() && m_state->isShareCodeMode());
    m_failure->setVisible(failed);
    if (failed) {
        m_failureText->setText(m_state->isShareCodeMode()
                                   ? KxLocalization::trans(this, QStringLiteral("The code could not be loaded."))
                                   : KxLocalization::trans(this, QStringLiteral("This code cannot be shown.")));
        // A refused token is not retried; share codes are.
        m_retry->setVisible(m_state->isShareCodeMode());
    }
    // Sign-in codes are never handed on, whatever the host asked for.
    const bool handOn = codeShown && !m_state->loading() && !m_state->isSignInCode();
    m_manageButton->setVisible(handOn && m_options.manageAccessButton);
    m_shareButton->setVisible(handOn && m_options.shareButton);
    // The row itself goes when neither button is wanted, so that it takes no room in the column.
    m_buttons->setVisible(handOn && (m_options.manageAccessButton || m_options.shareButton));
}

// Drawn anew from the link and not grabbed from the screen, so `side` need not match the widget's
// size and the widget may be hidden. Without a link the image is null.
QImage QrCodeImage::codeImage(int side) const
{
    if (m_state->link().isEmpty()) return {};
    return QrCodePainter::render(m_state->link(), side, QrCodePainter::appIcon());
}

void QrCodeImage::share()
{
    const QString link = m_state->link();
    // The conditions are checked again here because this is a public slot, which can be called
    // while the button is hidden.
    if (link.isEmpty() || m_state->loading() || m_state->isSignInCode()) return;
    kx::spawn(Utils::shareOtherApp(this, link));
    AlertHelper::showSuccess(KxLocalization::trans(this, QStringLiteral("Link copied to the clipboard")));
    Q_EMIT shared(link);
}

// Showing and hiding are passed on, so that the state knows whether the code is on screen.
void QrCodeImage::showEvent(QShowEvent *) { m_state->setOnScreen(true); }

void QrCodeImage::hideEvent(QHideEvent *) { m_state->setOnScreen(false); }

} // namespace kx
