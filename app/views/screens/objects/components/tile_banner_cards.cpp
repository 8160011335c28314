/*
 * Shows one card for each kind of tile banner and edits the banner held in a shared TileEditState.
 * User input writes to that state, often sets the banner's kind, and emits changed() through
 * touched(); the widgets are drawn from the state by refresh(), which this class calls itself only
 * at the end of construction. Typed addresses pass through delay timers first, so flush() is
 * needed before the state is read for a save. Previews are rebuilt only when the key of what they
 * show has changed, which keeps repeated refreshes cheap.
 */
#include "views/screens/objects/components/tile_banner_cards.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/debounce_timer.h"
#include "locale/kx_localization.h"
#include "models/file_model.h"
#include "platform/icon_font.h"
#include "providers/api/file_api.h"
#include "spawn.h"
#include "views/screens/objects/tile_edit_plan.h"
#include "views/widgets/avatar/icon_picker.h"
#include "views/widgets/form/tunnel_dropdown.h"
#include "views/widgets/others/cached_image.h"
#include "views/widgets/pickers/file_pickers.h"
#include "views/widgets/tile_view/object_tile.h"
#include "views/widgets/tile_view/object_tile_plan.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QStyle>
#include <QUuid>
#include <QVBoxLayout>

namespace kx {
namespace {

constexpr IconData kBannerRadioOn{0xe837, IconFamily::Material};
constexpr IconData kBannerRadioOff{0xe836, IconFamily::Material};
constexpr IconData kBannerInsertEmoticon{0xe7f2, IconFamily::Material};
constexpr IconData kBannerPhotoMark{0xe410, IconFamily::Material};
constexpr int kBannerPreviewHeight = SizeConfig::kTileBannerPreview;
constexpr int kBannerSwatchSide = SizeConfig::kTileBannerSwatch;

// A filled box or circle in one colour; transparent draws nothing.
class TileBannerSwatch : public QWidget {
public:
    TileBannerSwatch(bool round, QWidget *parent)
        : QWidget(parent)
        , m_round(round)
    {
        setCursor(Qt::PointingHandCursor);
    }
    void setColour(const QColor &c)
    {
        // An unchanged colour asks for no repaint, so refresh() can set it freely.
        if (c == m_colour) return;
        m_colour = c;
        update();
    }
    QColor colour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // A fully transparent colour leaves out the outline as well, so the whole box disappears
        // while its children stay visible.
        if (m_colour.alpha() == 0) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0, 0, 0, 40), 1));
        p.setBrush(m_colour);
        // A one-pixel pen is centred on the edge, so the shape is drawn half a pixel inside. For a
        // 40 by 40 widget the edges lie at 0.5 and 39.5, and the line covers 0 to 40 without being
        // clipped.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (m_round)
            p.drawEllipse(r);
        else
            p.drawRect(r);
    }

private:
    bool m_round;
    QColor m_colour = Qt::transparent;
};

QLabel *bannerErrorLabel(const char *name, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    // A dynamic property shared by the error labels, which a style sheet can select on whatever
    // their object names are.
    l->setProperty("kxBannerError", true);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->hide();
    return l;
}

// Shows the text, or hides the label when the text is empty, so the same call both sets and clears
// an error. A null field is allowed for errors that belong to no input.
void bannerShowError(QLabel *label, QLineEdit *field, const QString &text)
{
    label->setText(text);
    label->setVisible(!text.isEmpty());
    if (field) {
        field->setProperty("error", !text.isEmpty());
        // Style sheet rules that depend on a property are not evaluated again when it changes, so
        // the field is unpolished and polished to pick up the new "error" value.
        field->style()->unpolish(field);
        field->style()->polish(field);
    }
}

// Replaces the one child picture of `box`, under whatever lies over it.
void bannerSetPicture(QWidget *box, QWidget *picture)
{
    // The cast is unchecked: box must come from bannerPictureBox(), which gives it this layout.
    auto *stack = static_cast<QStackedLayout *>(box->layout());
    // The picture is always the first child; a mark lies over it.
    if (stack->count() > 0) {
        // The old picture is deleted at once and not later, so this must not run while that widget
        // is handling an event of its own.
        QWidget *old = stack->widget(0);
        stack->removeWidget(old);
        delete old;
    }
    // Null means no picture. A blank widget takes its place, so index 0 stays the picture and the
    // next call does not delete the mark instead.
    if (!picture) picture = new QWidget;
    stack->insertWidget(0, picture);
    // The last widget is the mark if there is one, else the picture itself; raising it keeps the
    // mark in front of the picture just inserted.
    if (QWidget *top = stack->widget(stack->count() - 1)) top->raise();
}

// Builds a box of fixed height whose layers are shown on top of each other: the picture at index 0
// and, when given, a centred mark above it.
QWidget *bannerPictureBox(const char *name, QWidget *mark, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setFixedHeight(kBannerPreviewHeight);
    box->setCursor(Qt::PointingHandCursor);
    auto *stack = new QStackedLayout(box);
    stack->setStackingMode(QStackedLayout::StackAll);
    if (mark) {
        auto *holder = new QWidget;
        // The holder covers the whole box, so without this it would take the clicks meant for the
        // event filter on the box.
        holder->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *l = new QVBoxLayout(holder);
        l->addWidget(mark, 0, Qt::AlignCenter);
        stack->addWidget(holder);
    }
    // Puts a blank picture below the mark from the start, which is what bannerSetPicture() relies
    // on when it replaces index 0.
    stack->insertWidget(0, new QWidget);
    return box;
}

CachedImage *bannerImage(const QString &address, const QString &localPath)
{
    auto *image = new CachedImage(address, localPath, std::nullopt, BoxFit::Cover);
    // Lets clicks fall through to the picture box, where the event filter sits.
    image->setAttribute(Qt::WA_TransparentForMouseEvents);
    return image;
}

} // namespace

// --- one card ----------------------------------------------------------------

TileBannerCard::TileBannerCard(const QString &kind, const QString &title, QWidget *body, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
{
    setObjectName(QStringLiteral("kxTileBannerCard"));
    // A plain QWidget subclass does not paint a style sheet background unless this attribute is
    // set.
    setAttribute(Qt::WA_StyledBackground);
    // The starting value matches the unselected look, so a first setSelected(false) needs no new
    // polish.
    setProperty("selected", false);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(SizeConfig::gapMedium, SizeConfig::gapSmall, SizeConfig::gapMedium,
                               SizeConfig::gapMedium);
    column->setSpacing(SizeConfig::gapSmall);
    m_titleRow = new QWidget(this);
    m_titleRow->setObjectName(QStringLiteral("kxTileBannerCardHead"));
    m_titleRow->setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(m_titleRow);
    row->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(title, m_titleRow);
    label->setObjectName(QStringLiteral("kxTileBannerCardTitle"));
    label->setTextFormat(Qt::PlainText);
    row->addWidget(label, 1);
    m_mark = new IconView(kBannerRadioOff, SizeConfig::icon, Qt::gray, m_titleRow);
    m_mark->setObjectName(QStringLiteral("kxTileBannerCardMark"));
    row->addWidget(m_mark);
    // The filter is on the title row alone, so clicks in the card's body do not select the card by
    // this route.
    m_titleRow->installEventFilter(this);
    column->addWidget(m_titleRow);
    auto *divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("kxTileBannerDivider"));
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    column->addWidget(body);
}

void TileBannerCard::setSelected(bool selected)
{
    m_selected = selected;
    // The mark is updated before the early return below, which skips only the costlier restyling.
    m_mark->setIconData(selected ? kBannerRadioOn : kBannerRadioOff);
    m_mark->setColor(selected ? AppTheme::primary : QColor(Qt::gray));
    if (property("selected").toBool() == selected) return;
    setProperty("selected", selected);
    // Makes the style look at the "selected" property again; changing the property alone would
    // leave the old style in place.
    style()->unpolish(this);
    style()->polish(this);
}

bool TileBannerCard::eventFilter(QObject *watched, QEvent *event)
{
    // The type is tested before the cast, since only then is the event known to be a QMouseEvent.
    // A handled release is consumed.
    if (watched == m_titleRow && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        Q_EMIT titleTapped();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// --- the cards ---------------------------------------------------------------

TileBannerCards::TileBannerCards(TileEditState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_imageDelay(new DebounceTimer(TileEditPlan::kAddressDelayMs, this))
    , m_webDelay(new DebounceTimer(TileEditPlan::kAddressDelayMs, this))
    , m_liveDelay(new DebounceTimer(TileEditPlan::kAddressDelayMs, this))
{
    setObjectName(QStringLiteral("kxTileBannerCards"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(SizeConfig::gapLarge);
    struct Made {
        const char *kind;
        const char *title;
        QWidget *body;
    };
    // The bodies are built here in the order listed, and all of them must exist before refresh()
    // runs, because it writes to widgets from several cards.
    const Made made[] = {
        {TileBannerType::color, "background_color_label", buildColour()},
        {TileBannerType::icon, "Pick an icon", buildIcon()},
        {TileBannerType::image, "pick_photo_label", buildPhoto()},
        {TileBannerType::imageUrl, "", buildImageUrl()},
        {TileBannerType::webView, "", buildWebUrl()},
        {TileBannerType::liveWeb, "", buildLiveWeb()},
        {TileBannerType::dynamicImage, "kavendrix_dynamic_photo_label", buildDynamic()},
    };
    for (const Made &m : made) {
        // An empty title is passed on as it is and not sent to the translation.
        const QString title = *m.title ? KxLocalization::trans(this, QString::fromLatin1(m.title)) : QString();
        auto *card = new TileBannerCard(QString::fromLatin1(m.kind), title, m.body, this);
        connect(card, &TileBannerCard::titleTapped, this, [this, card] { selectKind(card->kind()); });
        m_cards << card;
        column->addWidget(card);
    }
    refresh();
}

// Addresses typed less than a delay before the page goes are dropped.
TileBannerCards::~TileBannerCards()
{
    // A pending run would call back into this object and write to the state, so all three timers
    // are stopped first.
    m_imageDelay->dispose();
    m_webDelay->dispose();
    m_liveDelay->dispose();
}

QWidget *TileBannerCards::buildColour()
{
    auto *body = new QWidget(this);
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    auto *swatch = new TileBannerSwatch(false, body);
    swatch->setObjectName(QStringLiteral("kxTileBannerSwatch"));
    swatch->setFixedSize(kBannerSwatchSide, kBannerSwatchSide);
    // The swatch has no click signal; its clicks are caught in eventFilter() of this class, as for
    // the other swatches and the clickable picture boxes.
    swatch->installEventFilter(this);
    m_swatch = swatch;
    row->addWidget(swatch);
    row->addStretch(1);
    return body;
}

QWidget *TileBannerCards::buildIcon()
{
    auto *body = new QWidget(this);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    m_iconError = bannerErrorLabel("kxTileBannerIconError", body);
    column->addWidget(m_iconError);
    auto *box = new TileBannerSwatch(false, body);
    box->setObjectName(QStringLiteral("kxTileBannerIconPreview"));
    box->setFixedHeight(kBannerPreviewHeight);
    auto *inside = new QVBoxLayout(box);
    inside->setContentsMargins(0, 0, 0, 0);
    m_iconGlyph = new IconView({}, kBannerPreviewHeight, Qt::black, box);
    // The glyph lies over the box, so it must let clicks through for the box's filter to see them.
    m_iconGlyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    inside->addWidget(m_iconGlyph, 0, Qt::AlignCenter);
    box->installEventFilter(this);
    m_iconBox = box;
    column->addWidget(box);
    auto *buttons = new QHBoxLayout;
    // Makes a round swatch with its label and hands the swatch back through out. The pointer is
    // stored as a plain QWidget, and refresh() casts it back to TileBannerSwatch, so nothing else
    // may be put there.
    const auto colourButton = [&](const char *name, const char *label, QWidget **out) {
        auto *b = new TileBannerSwatch(true, body);
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedSize(SizeConfig::iconTarget, SizeConfig::iconTarget);
        b->installEventFilter(this);
        *out = b;
        buttons->addWidget(b);
        auto *text = new QLabel(KxLocalization::trans(this, QString::fromLatin1(label)), body);
        text->setTextFormat(Qt::PlainText);
        buttons->addWidget(text);
    };
    colourButton("kxTileBannerIconColour", "Icon color", &m_iconColour);
    buttons->addSpacing(SizeConfig::gapLarge);
    colourButton("kxTileBannerIconGround", "Background color", &m_iconGround);
    buttons->addStretch(1);
    column->addLayout(buttons);
    return body;
}

QWidget *TileBannerCards::buildPhoto()
{
    auto *body = new QWidget(this);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    m_imageError = bannerErrorLabel("kxTileBannerImageError", body);
    column->addWidget(m_imageError);
    m_photoBox = bannerPictureBox("kxTileBannerPhoto",
                                  new IconView(kBannerPhotoMark, SizeConfig::iconLarge, AppTheme::primary), body);
    m_photoBox->installEventFilter(this);
    column->addWidget(m_photoBox);
    return body;
}

// Makes an address field with its own clear button. The button calls cleared(), which also stops
// the timers and updates the state; emptying the field alone would do neither.
QLineEdit *TileBannerCards::addressField(const char *name, const QString &label, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setPlaceholderText(KxLocalization::trans(this, label));
    QAction *clear = field->addAction(IconFont::icon(Icons::clear, QColor(Qt::gray)), QLineEdit::TrailingPosition);
    clear->setObjectName(QStringLiteral("kxTileEditClear"));
    connect(clear, &QAction::triggered, this, [this, field] { cleared(field); });
    return field;
}

QAction *TileBannerCards::clearAction(QLineEdit *field) const
{
    // Found by object name, so the name must match the one set in addressField(). A null field
    // gives null.
    return field ? field->findChild<QAction *>(QStringLiteral("kxTileEditClear")) : nullptr;
}

QWidget *TileBannerCards::buildImageUrl()
{
    auto *body = new QWidget(this);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    m_imageUrl = addressField("kxTileBannerImageUrl", QStringLiteral("Photo URL"), body);
    m_imageUrl->setText(m_state->editing.imageFileUrl);
    // textEdited fires for typing but not for setText(), so filling the field from code starts no
    // timer and does not change the banner's kind.
    connect(m_imageUrl, &QLineEdit::textEdited, this, [this] { m_imageDelay->run([this] { typedImageUrl(); }); });
    column->addWidget(m_imageUrl);
    m_imageUrlError = bannerErrorLabel("kxTileBannerImageUrlError", body);
    column->addWidget(m_imageUrlError);
    m_imagePreview = bannerPictureBox("kxTileBannerImageUrlPreview", nullptr, body);
    m_imagePreview->setCursor(Qt::ArrowCursor);
    column->addWidget(m_imagePreview);
    return body;
}

QWidget *TileBannerCards::buildWebUrl()
{
    auto *body = new QWidget(this);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    m_webUrl = addressField("kxTileBannerWebUrl", QStringLiteral("Web URL"), body);
    m_webUrl->setText(m_state->editing.webViewUrl);
    // m_liveUrl is created later, in buildLiveWeb(). That works because the lambda reads the
    // member when the user types, by which time all cards are built.
    connect(m_webUrl, &QLineEdit::textEdited, this, [this](const QString &text) {
        // One text on both cards; the card typed on last decides the kind.
        m_liveUrl->setText(text);
        // Stops a pending run from the other card, so at most one of the two web timers is waiting
        // and the older one can't set its kind afterwards.
        m_liveDelay->dispose();
        m_webDelay->run([this] { typedWebUrl(false); });
    });
    column->addWidget(m_webUrl);
    m_webUrlError = bannerErrorLabel("kxTileBannerWebUrlError", body);
    column->addWidget(m_webUrlError);
    m_webPreviewBox = bannerPictureBox("kxTileBannerWebPreview", nullptr, body);
    m_webPreviewBox->setCursor(Qt::ArrowCursor);
    column->addWidget(m_webPreviewBox);
    return body;
}

QWidget *TileBannerCards::buildLiveWeb()
{
    auto *body = new QWidget(this);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    m_liveUrl = addressField("kxTileBannerLiveUrl", QStringLiteral("Live web URL"), body);
    m_liveUrl->setText(m_state->editing.webViewUrl);
    connect(m_liveUrl, &QLineEdit::textEdited, this, [this](const QString &text) {
        // Copies the text to the web card. setText() does not emit textEdited, so the two handlers
        // do not call each other in turn.
        m_webUrl->setText(text);
        m_webDelay->dispose();
        m_liveDelay->run([this] { typedWebUrl(true); });
    });
    column->addWidget(m_liveUrl);
    m_liveUrlError = bannerErrorLabel("kxTileBannerLiveUrlError", body);
    column->addWidget(m_liveUrlError);
    m_tunnels = new TunnelDropdown(m_state->editing.tunnelUrl,
                                   KxLocalization::trans(this, QStringLiteral("or Tunnel URL")), body);
    m_tunnels->setObjectName(QStringLiteral("kxTileBannerTunnels"));
    connect(m_tunnels, &TunnelDropdown::changed, this,
            [this](const QString &url, const QString &, const QString &objectId) { chooseTunnel(url, objectId); });
    column->addWidget(m_tunnels);
    m_livePreviewBox = bannerPictureBox("kxTileBannerLivePreview", nullptr, body);
    m_livePreviewBox->setCursor(Qt::ArrowCursor);
    column->addWidget(m_livePreviewBox);
    return body;
}

QWidget *TileBannerCards::buildDynamic()
{
    // The picture box is itself the card's body, so it is a direct child here until the card's
    // layout takes it over.
    m_dynamicBox = bannerPictureBox("kxTileBannerDynamic",
                                    new IconView(Icons::refresh, SizeConfig::iconTarget, AppTheme::primary), this);
    m_dynamicBox->installEventFilter(this);
    return m_dynamicBox;
}

// --- input -------------------------------------------------------------------

void TileBannerCards::touched() { Q_EMIT changed(); }

void TileBannerCards::selectKind(const QString &kind)
{
    // Errors on the icon and the photo belong to the earlier choice, so they are dropped with it.
    // The address errors are worked out by validate() instead.
    m_state->iconError.clear();
    m_state->imageError.clear();
    m_state->editing.type = kind;
    touched();
}

QCoro::Task<> TileBannerCards::pickBackgroundColour()
{
    // The picker is awaited, and this widget may be destroyed meanwhile; self must be checked
    // before any member is used. An empty answer leaves the state alone.
    QPointer<TileBannerCards> self(this);
    const QColor start =
        TileEditPlan::colourOf(m_state->editing.backgroundColor, QColor::fromRgba(TileEditPlan::kDefaultColour));
    const std::optional<QString> text = co_await ColorPickerPanel::pick(this, start);
    if (!self || !text) co_return;
    m_state->editing.backgroundColor = *text;
    m_state->editing.type = QString::fromLatin1(TileBannerType::color);
    touched();
}

QCoro::Task<> TileBannerCards::pickIcon()
{
    QPointer<TileBannerCards> self(this);
    const std::optional<char32_t> cp = co_await IconSearchPanel::pick(this);
    if (!self || !cp) co_return;
    // The kind stays: only the colour buttons choose the icon kind.
    m_state->iconError.clear();
    // Stored as a decimal number in text: code point 0xe7f2 becomes "59378", which refresh() reads
    // back with toUInt().
    m_state->editing.iconCodePoint = QString::number(quint32(*cp));
    touched();
}

QCoro::Task<> TileBannerCards::pickIconColour(bool ground)
{
    QPointer<TileBannerCards> self(this);
    // The fallback colours, white for the ground and black for the glyph, are the same as in
    // refresh(), so the picker opens on the colour the swatch shows.
    const QColor start = ground ? TileEditPlan::colourOf(m_state->editing.iconBackgroundColor, Qt::white)
                                : TileEditPlan::colourOf(m_state->editing.iconColor, Qt::black);
    const std::optional<QString> text = co_await ColorPickerPanel::pick(this, start);
    if (!self || !text) co_return;
    (ground ? m_state->editing.iconBackgroundColor : m_state->editing.iconColor) = *text;
    m_state->editing.type = QString::fromLatin1(TileBannerType::icon);
    touched();
}

QCoro::Task<> TileBannerCards::pickPhoto()
{
    QPointer<TileBannerCards> self(this);
    const std::optional<FilePickInfo> picked = co_await FilePickers().pickImage();
    if (!self || !picked) co_return;
    m_state->imageError.clear();
    // Only the pick is stored here. redrawPictures() prefers it to the banner's imageFileId, so
    // the new photo shows while the old id is still in place.
    m_state->pickedPhoto = picked;
    m_state->editing.type = QString::fromLatin1(TileBannerType::image);
    touched();
}

void TileBannerCards::typedImageUrl()
{
    m_state->editing.imageFileUrl = m_imageUrl->text().trimmed();
    m_state->editing.type = QString::fromLatin1(TileBannerType::imageUrl);
    touched();
}

void TileBannerCards::typedWebUrl(bool live)
{
    // An emptied field stores no address, not a bare scheme.
    m_state->editing.webViewUrl = TileEditPlan::webAddress((live ? m_liveUrl : m_webUrl)->text());
    // The live preview prefers a tunnel to a typed address, so the tunnel must be emptied for the
    // typed one to show. Typing on the plain web card leaves it.
    if (live) m_state->editing.tunnelUrl.clear();
    m_state->editing.type = QString::fromLatin1(live ? TileBannerType::liveWeb : TileBannerType::webView);
    touched();
}

void TileBannerCards::cleared(QLineEdit *field)
{
    if (field == m_imageUrl) {
        // The timer is stopped before the field is emptied, or a waiting run would still fire and
        // set the kind to the image address.
        m_imageDelay->dispose();
        m_imageUrl->clear();
        m_state->editing.imageFileUrl.clear();
    } else {
        // Both web fields hold one text, so clearing either empties both and stops both timers.
        // The kind and the tunnel address are kept.
        m_webDelay->dispose();
        m_liveDelay->dispose();
        m_webUrl->clear();
        m_liveUrl->clear();
        m_state->editing.webViewUrl.clear();
    }
    touched();
}

void TileBannerCards::chooseTunnel(const QString &url, const QString &objectId)
{
    // A tunnel replaces a typed address. Waiting runs are stopped first, since a late one from the
    // live card would clear the tunnel just chosen.
    m_webDelay->dispose();
    m_liveDelay->dispose();
    m_webUrl->clear();
    m_liveUrl->clear();
    m_state->editing.webViewUrl.clear();
    m_state->editing.tunnelUrl = url;
    m_state->editing.tunnelId = objectId;
    m_state->editing.type = QString::fromLatin1(TileBannerType::liveWeb);
    touched();
}

void TileBannerCards::renewDynamicPhoto()
{
    // A fresh random id alters the dynamic picture's address, and redrawPictures() sees the new
    // address and loads another picture.
    m_state->editing.imageFileDynamicId = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    m_state->editing.type = QString::fromLatin1(TileBannerType::dynamicImage);
    touched();
}

void TileBannerCards::flush()
{
    // Brings typed text into the state without waiting out the delay. Each run can emit changed(),
    // so listeners may be called before this returns.
    m_imageDelay->flush();
    m_webDelay->flush();
    m_liveDelay->flush();
}

QString TileBannerCards::imageUrlErrorText() const { return m_imageUrlError->text(); }
QString TileBannerCards::webUrlErrorText() const { return m_webUrlError->text(); }
QString TileBannerCards::liveUrlErrorText() const { return m_liveUrlError->text(); }

// Checks both addresses and updates every label before it returns, so errors that no longer apply
// disappear too. The result is true only if neither check gave an error.
bool TileBannerCards::validate()
{
    const TileBanner &b = m_state->editing;
    const QString image = TileEditPlan::imageUrlError(b, m_imageUrl->text());
    const QString web = TileEditPlan::webUrlError(b, m_webUrl->text());
    // An empty key stays empty, which bannerShowError() takes as the sign to hide the label.
    const auto tr = [this](const QString &key) { return key.isEmpty() ? key : KxLocalization::trans(this, key); };
    bannerShowError(m_imageUrlError, m_imageUrl, tr(image));
    bannerShowError(m_webUrlError, m_webUrl, tr(web));
    // The web error is shown on both cards, as their fields carry the same text.
    bannerShowError(m_liveUrlError, m_liveUrl, tr(web));
    return image.isEmpty() && web.isEmpty();
}

bool TileBannerCards::eventFilter(QObject *watched, QEvent *event)
{
    // Everything except a left button release goes to the base class. The type test comes first,
    // which makes the cast valid.
    if (event->type() != QEvent::MouseButtonRelease || static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
        return QWidget::eventFilter(watched, event);
    // The pickers start as coroutines and the filter returns without waiting for them. The dynamic
    // photo is renewed through a queued call, so the clicked box's child is not replaced until
    // this release has been handled.
    if (watched == m_swatch)
        spawn(this, pickBackgroundColour());
    else if (watched == m_iconBox)
        spawn(this, pickIcon());
    else if (watched == m_iconColour)
        spawn(this, pickIconColour(false));
    else if (watched == m_iconGround)
        spawn(this, pickIconColour(true));
    else if (watched == m_photoBox)
        spawn(this, pickPhoto());
    else if (watched == m_dynamicBox)
        QMetaObject::invokeMethod(this, &TileBannerCards::renewDynamicPhoto, Qt::QueuedConnection);
    else
        return QWidget::eventFilter(watched, event);
    return true;
}

void TileBannerCards::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The zoom word follows the window's width.
    redrawPictures();
}

// --- drawing -----------------------------------------------------------------

void TileBannerCards::refresh()
{
    const TileBanner &b = m_state->editing;
    // Cards are matched by their kind text, so a kind that no card has leaves all of them
    // unselected.
    for (TileBannerCard *card : std::as_const(m_cards)) card->setSelected(card->kind() == b.type);
    static_cast<TileBannerSwatch *>(m_swatch)->setColour(
        TileEditPlan::colourOf(b.backgroundColor, QColor::fromRgba(TileEditPlan::kDefaultColour)));

    const QColor iconColour = TileEditPlan::colourOf(b.iconColor, Qt::black);
    const QColor ground = TileEditPlan::colourOf(b.iconBackgroundColor, Qt::white);
    static_cast<TileBannerSwatch *>(m_iconColour)->setColour(iconColour);
    static_cast<TileBannerSwatch *>(m_iconGround)->setColour(ground);
    bannerShowError(m_iconError, nullptr,
                    m_state->iconError.isEmpty() ? QString() : KxLocalization::trans(this, m_state->iconError));
    // With an error the ground turns transparent, so the box draws neither fill nor outline next
    // to the message.
    static_cast<TileBannerSwatch *>(m_iconBox)->setColour(m_state->iconError.isEmpty() ? ground
                                                                                       : QColor(Qt::transparent));
    bool ok = false;
    // Empty or non-numeric text fails the conversion, and "0" is refused as well; all of these
    // show the placeholder glyph in its smaller size.
    const uint cp = b.iconCodePoint.toUInt(&ok);
    if (ok && cp > 0) {
        m_iconGlyph->setIconData(IconData{char32_t(cp), IconFamily::Material});
        m_iconGlyph->setColor(iconColour);
        m_iconGlyph->setIconSize(kBannerPreviewHeight);
    } else {
        m_iconGlyph->setIconData(kBannerInsertEmoticon);
        m_iconGlyph->setColor(AppTheme::primary);
        m_iconGlyph->setIconSize(SizeConfig::iconLarge);
    }
    bannerShowError(m_imageError, nullptr,
                    m_state->imageError.isEmpty() ? QString() : KxLocalization::trans(this, m_state->imageError));
    // Only a differing address is pushed to the dropdown, for example after typing a live address
    // has emptied tunnelUrl.
    if (m_tunnels->selection().url != b.tunnelUrl) m_tunnels->setAddress(b.tunnelUrl);
    redrawPictures();
    redrawWeb();
}

void TileBannerCards::redrawPictures()
{
    if (!m_state) return;
    const TileBanner &b = m_state->editing;
    // The zoom word goes into the shared addresses. A resize that leaves it the same gives the
    // same keys below, and nothing is loaded again.
    const QString zoom = TileEditPlan::zoomWord(window()->width());
    const FileAPI &files = FileAPI::instance();

    // The photo picked here, else the banner's uploaded one.
    QString address;
    // At most one of local and address is set: a picked file's path wins, then the picked file
    // model, then the uploaded id. A pick with neither path nor model shows a blank picture.
    QString local;
    if (const auto &picked = m_state->pickedPhoto) {
        if (!picked->path.isEmpty())
            local = picked->path;
        else if (picked->fileModel)
            address = files.getFileSharedImageUrl(picked->fileModel->fileID, m_state->imageObjectId, zoom);
    } else if (!b.imageFileId.isEmpty()) {
        address = files.getFileSharedImageUrl(b.imageFileId, m_state->imageObjectId, zoom);
    }
    // The separator keeps the two parts apart: a local path p gives "p|" and an address p gives
    // "|p", so moving from one to the other is noticed.
    const QString photoKey = local + QLatin1Char('|') + address;
    if (photoKey != m_photoShown) {
        m_photoShown = photoKey;
        bannerSetPicture(m_photoBox, local.isEmpty() && address.isEmpty() ? nullptr : bannerImage(address, local));
    }
    if (b.imageFileUrl != m_imageUrlShown) {
        m_imageUrlShown = b.imageFileUrl;
        bannerSetPicture(m_imagePreview, b.imageFileUrl.isEmpty() ? nullptr : bannerImage(b.imageFileUrl, {}));
        // The preview box is hidden when there is no address, so that its fixed height takes no
        // room in the card.
        m_imagePreview->setVisible(!b.imageFileUrl.isEmpty());
    }
    const QString dynamic = files.getDynamicFileShareImageUrl(m_state->imageObjectId, b.imageFileDynamicId, zoom);
    if (dynamic != m_dynamicShown) {
        m_dynamicShown = dynamic;
        bannerSetPicture(m_dynamicBox, bannerImage(dynamic, {}));
    }
}

void TileBannerCards::redrawWeb()
{
    const TileBanner &b = m_state->editing;
    if (b.webViewUrl != m_webShown) {
        m_webShown = b.webViewUrl;
        const WebThumbnailPlan plan = WebThumbnailPlan::decide(b.webViewUrl, false, true, false, {}, {});
        bannerSetPicture(m_webPreviewBox, new ImageThumbnailWeb(plan, 0));
    }
    // A chosen tunnel takes precedence over the typed web address in the live preview.
    const QString live = b.tunnelUrl.isEmpty() ? b.webViewUrl : b.tunnelUrl;
    // The tunnel id is part of the key because the plan depends on it too. With tunnel "t" and id
    // "7" the key is "t|7", so another id under the same address still rebuilds the preview.
    const QString liveKey = live + QLatin1Char('|') + b.tunnelId;
    if (liveKey != m_liveShown) {
        m_liveShown = liveKey;
        const WebThumbnailPlan plan = WebThumbnailPlan::decide(live, true, true, true, b.tunnelUrl, b.tunnelId);
        bannerSetPicture(m_livePreviewBox, new ImageThumbnailWeb(plan, 0));
    }
}

} // namespace kx
