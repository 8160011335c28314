/*
 * Edits a web-view record: a typed address or a chosen tunnel, a view type with its live-web
 * options, and a preview drawn by the chat's own renderer. WebViewForm writes changes straight
 * into the shared record and calls redraw(), which brings the tunnel chooser, the type row and the
 * preview in line with it. The type row opens a picker that works on a copy and hands its result
 * back through two signals on confirmation. Typed addresses pass through a debounce timer, which
 * has to be flushed before the record is validated or read out, and stopped when a tunnel takes
 * over.
 */
#include "views/widgets/form/web_view_form.h"

#include "views/widgets/form/form_field.h"
#include "views/widgets/form/tunnel_dropdown.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/debounce_timer.h"
#include "locale/kx_localization.h"
#include "models/message_model.h"
#include "platform/dialogs.h"
#include "platform/icon_font.h"
#include "platform/json.h"
#include "spawn.h"
#include "views/widgets/app_bar/kx_app_bar.h"
#include "views/widgets/form/tunnel_dropdown.h"
#include "views/widgets/message/message_renderers.h"
#include "views/widgets/others/kx_switch.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {
namespace {

constexpr IconData kWebViewForward{0xe5cc, IconFamily::Material}; // chevron_right
constexpr IconData kWebViewTick{0xe5ca, IconFamily::Material};    // check
// Each text is both the label of a radio button and the value stored in liveWebOption, so the
// labels must stay untranslated for the comparisons in restyle() and aspectOption() to hold.
const QStringList kWebViewAspects{QStringLiteral("1:2"), QStringLiteral("1:1"), QStringLiteral("3:2"),
                                  QStringLiteral("2:1")};

QLabel *webViewIcon(const IconData &icon, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setPixmap(IconFont::icon(icon, AppTheme::placeholderGrey, SizeConfig::icon).pixmap(SizeConfig::icon));
    return l;
}

} // namespace

// Wraps the record in a message of the web-view kind and lets the chat's renderer draw it, so the
// preview follows the chat's own drawing. The caller's parent owns the returned widget's place in
// the window.
QWidget *webViewPreview(const Json &recordJson, QWidget *parent)
{
    Json map = Json::object();
    // The length is passed explicitly, so the constant's text need not end in a null character.
    map["TypeID"] = std::string(MessageKinds::TypeWebView.data(), size_t(MessageKinds::TypeWebView.size()));
    // The address as the body: what the chat shows where no web-view renderer draws it.
    map["Body"] = json::readString(recordJson, "Url").toStdString();
    map["WebView"] = recordJson;
    RendererRequest request;
    request.drawn = MessageModel::fromJson(map);
    // The route is worked out from the message, so the message must be built first.
    request.route = chatRowRoute(*request.drawn);
    request.textColor = QColor(); // the theme's text colour at each paint, also after a theme change
    QWidget *w = buildRenderer(request, parent);
    w->setObjectName(QStringLiteral("kxWebViewPreview"));
    // Mouse events skip the preview and its children and reach the widget beneath. In the picker
    // that is the card, so a click on the preview selects it.
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    return w;
}

// ---- view-type chooser ----

FormViewTypePicker::FormViewTypePicker(QString messageKind, const Json &recordJson, bool tunnel, QWidget *parent)
    : QWidget(parent)
    , m_kind(std::move(messageKind))
    , m_working(WebViewData::fromJson(recordJson.is_object() ? recordJson : Json::object()))
{
    setObjectName(QStringLiteral("kxViewTypePicker"));
    // Its own page under the bar, in the theme in force also after a change:
    // the dialog's panel keeps the colour it was opened with.
    setAttribute(Qt::WA_StyledBackground);
    // Fills in a default so that one of the aspect radio buttons is checked from the start.
    if (m_working.liveWebOption.isEmpty()) m_working.liveWebOption = QStringLiteral("1:2");
    m_selected = m_working.viewTypeID.isEmpty() ? QString(WebViewTypes::ViewTypeThumbnail) : m_working.viewTypeID;
    // With no record data there is nothing to preview, and the cards show only their titles and
    // options.
    const bool withPreview = recordJson.is_object() && !recordJson.empty();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *tick = new QToolButton(this);
    tick->setObjectName(QStringLiteral("kxViewTypeTick"));
    tick->setAutoRaise(true);
    tick->setIcon(IconFont::icon(kWebViewTick, AppTheme::primary, SizeConfig::icon));
    auto *bar = new KxAppBarSub(KxLocalization::trans(this, QStringLiteral("View Type")), nullptr, true,
                                QList<QWidget *>{tick}, nullptr, this);
    column->addWidget(bar);
    // Going back only asks to be closed. The edits live in m_working, a copy, so they are dropped
    // with the picker.
    connect(bar, &KxAppBarSub::navigateBefore, this, &FormViewTypePicker::closeRequested);
    connect(tick, &QToolButton::clicked, this, &FormViewTypePicker::confirm);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("kxViewTypeBody"));
    auto *cards = new QVBoxLayout(body);
    cards->setContentsMargins(SizeConfig::gapLarge, SizeConfig::gapSmall, SizeConfig::gapLarge, SizeConfig::gapLarge);
    cards->setSpacing(SizeConfig::gapMedium);
    // A tunnel address is offered as live web only.
    if (!tunnel) {
        cards->addWidget(buildCard(WebViewTypes::ViewTypeLink, QStringLiteral("Link"), withPreview, body));
        cards->addWidget(buildCard(WebViewTypes::ViewTypeThumbnail, QStringLiteral("Thumbnail"), withPreview, body));
    }
    cards->addWidget(buildCard(WebViewTypes::ViewTypeLiveWeb, QStringLiteral("Live web"), withPreview, body));
    cards->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
    // Comes after the cards are built, since it marks the selected one by walking through m_cards.
    restyle();
}

// Builds one card and records it in m_cards, where eventFilter() and restyle() look it up. The
// live-web card also gets the aspect and full-screen controls. The preview is made once, from the
// options held when the picker opens.
QWidget *FormViewTypePicker::buildCard(QLatin1String viewType, const QString &label, bool withPreview, QWidget *parent)
{
    auto *card = new QWidget(parent);
    card->setObjectName(QStringLiteral("kxViewTypeCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setCursor(Qt::PointingHandCursor);
    // The card is a plain widget without a click signal, so its mouse releases are picked up in
    // eventFilter().
    card->installEventFilter(this);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(SizeConfig::gapMedium, SizeConfig::gapMedium, SizeConfig::gapMedium,
                               SizeConfig::gapMedium);
    auto *head = new QHBoxLayout;
    auto *title = new QLabel(KxLocalization::trans(this, label), card);
    title->setObjectName(QStringLiteral("kxViewTypeCardTitle"));
    auto *mark = new QRadioButton(card);
    mark->setObjectName(QStringLiteral("kxViewTypeMark"));
    // The mark only displays the selection. Clicks pass through it to the card, and without focus
    // it cannot be switched from the keyboard.
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    mark->setFocusPolicy(Qt::NoFocus);
    head->addWidget(title, 1);
    head->addWidget(mark, 0, Qt::AlignTop | Qt::AlignRight);
    column->addLayout(head);
    if (viewType == WebViewTypes::ViewTypeLiveWeb) {
        auto *options = new QHBoxLayout;
        for (const QString &option : kWebViewAspects) {
            auto *radio = new QRadioButton(option, card);
            radio->setObjectName(QStringLiteral("kxViewTypeAspect"));
            // Qt groups auto-exclusive buttons that share a parent, and the card's mark is one of
            // them. Left in that group, checking an aspect would clear the mark, so restyle()
            // keeps the aspects exclusive by hand.
            radio->setAutoExclusive(false);
            radio->setChecked(option == m_working.liveWebOption);
            // Uses clicked rather than toggled, because restyle() calls setChecked() and would
            // otherwise come back here. Choosing an aspect also selects the live-web card. A click
            // on the aspect already checked would uncheck it, and restyle() sets it again.
            connect(radio, &QRadioButton::clicked, this, [this, option] {
                m_working.liveWebOption = option;
                select(WebViewTypes::ViewTypeLiveWeb);
            });
            options->addWidget(radio);
            m_aspects.append(radio);
        }
        options->addStretch(1);
        column->addLayout(options);
        auto *fullRow = new QHBoxLayout;
        fullRow->addWidget(new QLabel(KxLocalization::trans(this, QStringLiteral("Enable full-screen view")), card), 1);
        m_fullScreen = new KxSwitch(card);
        m_fullScreen->setObjectName(QStringLiteral("kxViewTypeFullScreen"));
        m_fullScreen->setChecked(m_working.isFullScreen);
        // Connected after the initial setChecked(), so only later changes are written. The switch
        // does not change which card is selected.
        connect(m_fullScreen, &QAbstractButton::toggled, this, [this](bool on) { m_working.isFullScreen = on; });
        fullRow->addWidget(m_fullScreen);
        column->addLayout(fullRow);
    }
    if (withPreview) {
        // Each card previews the same record under its own view type, so the type is changed in a
        // copy and m_working keeps its own.
        WebViewData shown = m_working;
        shown.viewTypeID = viewType;
        column->addWidget(webViewPreview(shown.toJson(), card));
    }
    m_cards.append({QString(viewType), card});
    return card;
}

QWidget *FormViewTypePicker::card(QLatin1String viewType) const
{
    for (const auto &[type, card] : m_cards)
        if (type == viewType) return card;
    return nullptr;
}

QRadioButton *FormViewTypePicker::aspectOption(const QString &option) const
{
    for (auto *radio : m_aspects)
        if (radio->text() == option) return radio;
    return nullptr;
}

void FormViewTypePicker::select(const QString &viewType)
{
    m_selected = viewType;
    restyle();
}

// Brings the cards, marks and aspect buttons in line with m_selected and m_working.liveWebOption.
// It can be called at any time after the cards exist.
void FormViewTypePicker::restyle()
{
    for (const auto &[type, card] : m_cards) {
        const bool on = type == m_selected;
        card->setProperty("selected", on);
        // Qt does not re-evaluate style sheet rules when a dynamic property changes; unpolishing
        // and polishing again makes rules on "selected" take effect.
        card->style()->unpolish(card);
        card->style()->polish(card);
        if (auto *mark = card->findChild<QRadioButton *>(QStringLiteral("kxViewTypeMark"))) mark->setChecked(on);
    }
    for (auto *radio : m_aspects) radio->setChecked(radio->text() == m_working.liveWebOption);
}

bool FormViewTypePicker::eventFilter(QObject *watched, QEvent *event)
{
    // The release is acted on but not consumed; it still goes on to the card.
    if (event->type() == QEvent::MouseButtonRelease) {
        for (const auto &[type, card] : m_cards)
            if (card == watched) select(type);
    }
    return QWidget::eventFilter(watched, event);
}

void FormViewTypePicker::confirm()
{
    // The options must go out first. The form stores them without redrawing and redraws on the
    // view type, and the type row closes the picker on that second signal.
    Q_EMIT optionChosen(m_working.isFullScreen, m_working.liveWebOption);
    Q_EMIT viewTypeChosen(m_selected);
}

// ---- view-type row ----

FormSetTypeView::FormSetTypeView(QString messageKind, QWidget *parent)
    : QWidget(parent)
    , m_kind(std::move(messageKind))
    , m_record(std::make_unique<Json>(Json::object()))
{
    setObjectName(QStringLiteral("kxSetTypeView"));
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(SizeConfig::iconLarge);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(webViewIcon(Icons::category, this));
    row->addWidget(new QLabel(KxLocalization::trans(this, QStringLiteral("View Type")), this), 1);
    m_current = new QLabel(this);
    m_current->setObjectName(QStringLiteral("kxSetTypeCurrent"));
    row->addWidget(m_current);
    row->addWidget(webViewIcon(kWebViewForward, this));
}

FormSetTypeView::~FormSetTypeView() = default;

// An empty or unknown type reads as Thumbnail, which agrees with the picker's default for an empty
// type. The result is a translation key, not yet translated.
QString FormSetTypeView::typeLabel(const QString &viewTypeID)
{
    if (viewTypeID == WebViewTypes::ViewTypeLink) return QStringLiteral("Link");
    if (viewTypeID == WebViewTypes::ViewTypeLiveWeb) return QStringLiteral("Live web");
    return QStringLiteral("Thumbnail");
}

// Keeps its own copy of the record for the next time the picker opens; a picker already open is
// not updated. While enabled is false, open() does nothing.
void FormSetTypeView::setRecord(const Json &recordJson, bool tunnel, bool enabled)
{
    *m_record = recordJson;
    m_tunnel = tunnel;
    m_enabled = enabled;
    m_current->setText(KxLocalization::trans(this, typeLabel(json::readString(recordJson, "ViewTypeID"))));
}

void FormSetTypeView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) open();
}

void FormSetTypeView::open()
{
    if (!m_enabled) return;
    auto *picker = new FormViewTypePicker(m_kind, *m_record, m_tunnel);
    connect(picker, &FormViewTypePicker::optionChosen, this, &FormSetTypeView::optionChosen);
    // The choice is passed on before the dialog closes, so the form has updated its record by the
    // time the picker goes away.
    connect(picker, &FormViewTypePicker::viewTypeChosen, this, [this, picker](const QString &type) {
        Q_EMIT viewTypeChosen(type);
        closeDialog(picker);
    });
    connect(picker, &FormViewTypePicker::closeRequested, picker, [picker] { closeDialog(picker); });
    DialogOptions options;
    options.routeName = QStringLiteral("view_type_picker");
    options.minWidth = SizeConfig::formWidth;
    options.background = AppTheme::current().scaffoldBackground;
    spawn(this, showDialog(this, picker, options));
}

// ---- editor ----

WebViewForm::WebViewForm(std::shared_ptr<WebViewData> record, QWidget *parent)
    : QWidget(parent)
    , m_record(record ? std::move(record) : std::make_shared<WebViewData>(WebViewData::empty()))
    , m_timer(new DebounceTimer(kApplyDelayMs, this))
{
    setObjectName(QStringLiteral("kxWebViewForm"));
    QVBoxLayout *column = formEditorColumn(this, QStringLiteral("kxWebViewFormBody"));
    QWidget *body = column->parentWidget();

    m_address = new QLineEdit(body);
    m_address->setObjectName(QStringLiteral("kxWebViewAddress"));
    m_address->setPlaceholderText(KxLocalization::trans(this, QStringLiteral("Web address")));
    // A tunnel's address is shown in the chooser below, not in the text field. The text is set
    // before textChanged is connected, so filling the field does not count as typing.
    if (!m_record->isTunnelUrl()) m_address->setText(m_record->url);
    m_error = new QLabel(body);
    m_error->setObjectName(QStringLiteral("kxFormFieldError"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->hide();
    column->addWidget(m_address);
    column->addWidget(m_error);

    // A tunnel chosen replaces the typed address.
    m_tunnelAddress = m_record->isTunnelUrl() ? m_record->url : QString();
    // The chooser starts with the same address that m_tunnelAddress remembers, so the first
    // redraw() finds no difference and leaves it alone.
    m_tunnels = new TunnelDropdown(m_tunnelAddress, KxLocalization::trans(this, QStringLiteral("or Tunnel URL")), body);
    m_tunnels->setObjectName(QStringLiteral("kxWebViewTunnels"));
    column->addWidget(m_tunnels);
    connect(m_tunnels, &TunnelDropdown::changed, this,
            [this](const QString &url, const QString &title, const QString &objectId) {
                chooseTunnel(url, title, objectId);
            });

    m_typeRow = new FormSetTypeView(QString(MessageKinds::TypeWebView), body);
    column->addWidget(m_typeRow);
    m_previewSlot = new QWidget(body);
    auto *slotLayout = new QVBoxLayout(m_previewSlot);
    slotLayout->setContentsMargins(0, SizeConfig::gapSmall, 0, 0);
    column->addWidget(m_previewSlot);
    column->addStretch(1);

    connect(m_address, &QLineEdit::textChanged, this, &WebViewForm::onTyped);
    connect(m_typeRow, &FormSetTypeView::viewTypeChosen, this, [this](const QString &type) {
        m_record->viewTypeID = type;
        redraw();
    });
    // No redraw here: the picker sends the view type right after the options, and that handler
    // draws both changes at once.
    connect(m_typeRow, &FormSetTypeView::optionChosen, this, [this](bool fullScreen, const QString &option) {
        m_record->isFullScreen = fullScreen;
        m_record->liveWebOption = option;
    });
    redraw();
}

// Cancels a waiting apply(), whose callback would use this form.
WebViewForm::~WebViewForm() { m_timer->dispose(); }

// A valid address waits for a pause in the typing, because apply() rebuilds the preview and each
// further letter may give another valid address. Anything else is applied at once, and an earlier
// valid address still waiting is cancelled so that it cannot come back later.
void WebViewForm::onTyped(const QString &text)
{
    const QString repaired = WebViewData::repairUrl(text);
    if (WebViewData::isValidUrl(repaired)) {
        m_timer->run([this] { apply(); });
    } else {
        m_timer->dispose();
        apply();
    }
}

void WebViewForm::apply()
{
    m_record->url = WebViewData::repairUrl(m_address->text().trimmed());
    // A typed address replaces a tunnel, so the tunnel's details are removed. An empty field
    // leaves them untouched at this point.
    if (!m_record->url.isEmpty()) {
        m_record->tunnelOption.clear();
        m_record->tunnelID.clear();
        m_record->tunnelTitle.clear();
    }
    redraw();
}

// The address and title can be references into the chooser's own selection, which redraw() may
// replace through setAddress(). They are therefore copied into the record before redraw() is
// called.
void WebViewForm::chooseTunnel(const QString &address, const QString &title, const QString &objectID)
{
    // An address typed just before could otherwise be applied after this and overwrite the tunnel.
    m_timer->dispose();
    m_record->tunnelOption = QStringLiteral("Tunnel");
    m_record->tunnelTitle = title;
    m_record->url = address;
    m_record->tunnelID = objectID;
    {
        // Clearing the field would emit textChanged and lead through onTyped() to apply(), which
        // would rewrite the record's address from the emptied field.
        const QSignalBlocker quiet(m_address);
        m_address->clear();
    }
    redraw();
}

void WebViewForm::redraw()
{
    // The chooser hears only of a changed address: telling it the same one
    // again would drop the entry just chosen.
    const QString tunnelAddress = m_record->isTunnelUrl() ? m_record->url : QString();
    if (tunnelAddress != m_tunnelAddress) {
        m_tunnelAddress = tunnelAddress;
        m_tunnels->setAddress(tunnelAddress);
    }
    // The last argument keeps the type row closed while there is no address to show.
    m_typeRow->setRecord(m_record->toJson(), m_record->isTunnelUrl(), !m_record->url.isEmpty());
    // The preview is rebuilt on every redraw rather than updated. Resetting the pointer matters
    // when the address is empty, as no new widget is then made to replace the deleted one.
    delete m_preview;
    m_preview = nullptr;
    if (!m_record->url.isEmpty()) {
        m_preview = webViewPreview(m_record->toJson(), m_previewSlot);
        m_previewSlot->layout()->addWidget(m_preview);
    }
}

bool WebViewForm::validate()
{
    // A save right after typing must not wait for the debounce.
    m_timer->flush();
    QString message;
    // A tunnel comes from the chooser's list and leaves the text field empty, so the two checks on
    // typed text do not apply to it.
    if (!m_record->isTunnelUrl()) {
        const QString typed = m_address->text();
        if (typed.isEmpty())
            message = QStringLiteral("Web address cannot be empty");
        else if (!WebViewData::isValidUrl(typed))
            message = QStringLiteral("This is not the correct web format");
    }
    m_error->setText(message.isEmpty() ? QString() : KxLocalization::trans(this, message));
    m_error->setVisible(!message.isEmpty());
    // The style sheet sees the new "error" value only after the field is polished again. This also
    // runs when the check passes, so an earlier error mark and message disappear.
    m_address->setProperty("error", !message.isEmpty());
    m_address->style()->unpolish(m_address);
    m_address->style()->polish(m_address);
    return message.isEmpty();
}

// Returns an object with the record under the single key "WebView". It does not validate; the
// caller gets whatever the record holds.
Json WebViewForm::formValue()
{
    // An address still waiting in the debounce has to reach the record before it is written out.
    m_timer->flush();
    if (!m_record->isTunnelUrl()) {
        m_record->tunnelOption.clear();
        m_record->tunnelTitle.clear();
    }
    Json out = Json::object();
    out["WebView"] = m_record->toJson();
    return out;
}

} // namespace kx
