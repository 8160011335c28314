/*
 * Lets the user settle on one point of a map and reports it with an address looked up for it. The
 * first show starts a request for the device position; a cover lies over the map and map taps are
 * ignored until it ends. After that, map taps and the centring control work on one chosen point,
 * from which the markers and the distance circle are redrawn. A switched-off flag, shared by the
 * switch and the map tap, decides whether confirming reports a place or an empty result. The
 * dialog page wraps the picker and closes with what it picked. Code that resumes after a wait
 * checks a guarded pointer first, since the widget may be gone by then.
 */
#include "views/widgets/map/location_map_picker.h"

#include "helpers/utils.h"
#include "locale/kx_localization.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/icon_font.h"
#include "providers/location_provider.h"
#include "spawn.h"
#include "views/widgets/app_bar/kx_app_bar.h"
#include "views/widgets/map/map_overlays.h"
#include "views/widgets/map/map_widget.h"
#include "views/widgets/others/loading_view.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace kx {
namespace map {
namespace {

const QColor kCircleColour(0x61, 0xBB, 0x46);
constexpr IconData kLocationOff{0xe0c7, IconFamily::Material}; // location_off

// A failed request becomes "no position" instead of an exception, so the continuation in start()
// still runs and takes the loading cover away.
QCoro::Task<std::optional<LatLng>> askDevicePosition()
{
    try {
        co_return co_await LocationProvider::getCurrentLocation();
    } catch (const std::exception &e) {
        Utils::logDebug(QStringLiteral("LocationPicker: ") + QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
}

QLabel *iconLabel(const IconData &icon, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setPixmap(IconFont::pixmap(icon, 24, QColor(0x75, 0x75, 0x75)));
    return l;
}

} // namespace

// Members are initialised in the order the class declares them: m_map, then m_cover, then
// m_spinner. Each is the parent of the next, so that order must stay.
LocationPicker::LocationPicker(const LocationPickerOptions &options, QWidget *parent)
    : QWidget(parent)
    , m_options(options)
    , m_map(new MapWidget)
    , m_cover(new QWidget(m_map))
    , m_spinner(new LoadingView(40, 4, 4, m_cover))
    , m_check(new QToolButton)
{
    setObjectName(QStringLiteral("kxLocationPicker"));
    m_off = options.initiallyOff;
    m_distance = options.initialDistance.value_or(0);

    m_check->setObjectName(QStringLiteral("kxLocationPickerCheck"));
    m_check->setIcon(QIcon(IconFont::pixmap(Icons::check, 24, QColor(0x42, 0x42, 0x42))));
    m_check->setToolTip(KxLocalization::trans(this, QStringLiteral("OK")));
    const QString title =
        options.title.isEmpty() ? KxLocalization::trans(this, QStringLiteral("Location")) : options.title;

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new KxAppBarSub(title, nullptr, false, {m_check}, nullptr, this));
    outer->addWidget(m_map, 1);

    m_map->setZoomLimits(0, map::kMaxTileZoom);
    m_map->moveTo(kDefaultCenter, kZoom);
    m_map->setWheelZoom(!m_off);
    // The cover and the header lie on the map outside any layout. Watching the map's resize events
    // is what keeps them in place.
    m_map->installEventFilter(this);
    m_cover->setObjectName(QStringLiteral("kxLocationPickerCover"));
    m_cover->setAutoFillBackground(true);
    m_cover->hide();

    if (options.showSearch || options.showSwitch) {
        m_header = new QFrame(m_map);
        m_header->setObjectName(QStringLiteral("kxLocationPickerHeader"));
        // The theme's panel colour, so the search field of the style sheet fits it.
        m_header->setAutoFillBackground(true);
        auto *box = new QVBoxLayout(m_header);
        box->setContentsMargins(12, 4, 12, 4);
        box->setSpacing(0);
        if (options.showSwitch) {
            auto *row = new QHBoxLayout;
            row->addWidget(iconLabel(kLocationOff, m_header));
            auto *label = new QLabel(KxLocalization::trans(this, QStringLiteral("Location")), m_header);
            row->addWidget(label, 1);
            m_switch = new QCheckBox(m_header);
            m_switch->setObjectName(QStringLiteral("kxLocationSwitch"));
            m_switch->setChecked(!m_off);
            row->addWidget(m_switch);
            box->addLayout(row);
            // Connected after the first setChecked(), so showing the initial state does not run
            // setSwitchedOff() while the picker is still being built.
            connect(m_switch, &QCheckBox::toggled, this, [this](bool on) { setSwitchedOff(!on); });
        }
        if (options.showSearch && options.showSwitch) {
            auto *line = new QFrame(m_header);
            line->setFrameShape(QFrame::HLine);
            line->setFixedHeight(1);
            box->addWidget(line);
        }
        if (options.showSearch) {
            auto *row = new QHBoxLayout;
            row->addWidget(iconLabel(Icons::search, m_header));
            m_search = new QLineEdit(m_header);
            m_search->setObjectName(QStringLiteral("kxLocationSearch"));
            m_search->setFrame(false);
            m_search->setMaxLength(200);
            m_search->setPlaceholderText(KxLocalization::trans(this, QStringLiteral("Search")));
            row->addWidget(m_search, 1);
            box->addLayout(row);
            // Each edit raises the counter and hands its own number to a new search; older
            // searches that are still waiting see a newer number and stop.
            connect(m_search, &QLineEdit::textChanged, this,
                    [this] { spawn(this, searchLater(++m_searchGeneration)); });
        }
    }

    if (options.showDistance) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(16, 8, 16, 8);
        m_distanceText = new QLabel(this);
        m_distanceText->setObjectName(QStringLiteral("kxLocationDistance"));
        m_slider = new QSlider(Qt::Horizontal, this);
        m_slider->setObjectName(QStringLiteral("kxLocationDistanceSlider"));
        m_slider->setRange(0, kMaxDistanceKm);
        // The slider takes whole kilometres from 0 to 100: an initial 2.7 puts it at 2 and 150.5
        // at 100. m_distance keeps the given value until the slider moves, because valueChanged is
        // connected only after this.
        m_slider->setValue(int(std::clamp(std::floor(m_distance), 0.0, double(kMaxDistanceKm))));
        m_sliderValue = new QLabel(this);
        m_sliderValue->setMinimumWidth(28);
        row->addWidget(m_distanceText);
        row->addWidget(m_slider, 1);
        row->addWidget(m_sliderValue);
        outer->addLayout(row);
        connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
            m_distance = std::floor(double(value));
            showDistance();
            refreshCircle();
            // Keys, the wheel and a click on the track set a value at once; a
            // drag follows along and sets its value when let go.
            if (!m_slider->isSliderDown()) commitDistance();
        });
        connect(m_slider, &QSlider::sliderReleased, this, &LocationPicker::commitDistance);
        showDistance();
    }

    // The navigation overlay exists only while the location is on, so m_navigation may be null
    // everywhere else. The device position is not known yet, hence none is passed here;
    // setSwitchedOff() passes the one found.
    if (!m_off) m_navigation = new LocationNavigationOptions(m_map, 2, std::nullopt, true);
    if (m_navigation) connect(m_navigation, &LocationNavigationOptions::centred, this, &LocationPicker::onCentred);

    connect(m_check, &QAbstractButton::clicked, this, &LocationPicker::confirm);
    connect(m_map, &MapWidget::tapped, this, [this](const LatLng &p) {
        if (m_options.readOnly || m_loading) return;
        m_map->closePopups();
        // Tapping a place also turns a switched-off location on again, so that confirm() reports
        // the pin the user has just set and not the empty result.
        choose(p, true);
        setSwitchedOff(false);
    });
    connect(m_map, &MapWidget::markerTapped, this, [this](int id) {
        if (id != kChosenMarker || !m_chosen) return;
        // Read before closePopups(), which would close this marker's popup too. A second tap on
        // the pin therefore closes its address instead of opening it again.
        const bool open = m_map->popup(id) != nullptr;
        m_map->closePopups();
        if (!open) m_map->setPopup(id, new MarkerAddress(*m_chosen));
    });
}

void LocationPicker::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget can be shown many times, for instance after being hidden; the flag keeps the device
    // position from being asked for again and the user's choice from being replaced.
    if (m_started) return;
    m_started = true;
    QTimer::singleShot(0, this, &LocationPicker::start); // after the first frame
}

bool LocationPicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_map && event->type() == QEvent::Resize) layoutCover();
    return QWidget::eventFilter(watched, event);
}

// Places everything that lies on the map by hand: the cover over all of it, the spinner in its
// middle, the header along the top. The header and the navigation overlay are raised so that they
// stay above the cover. It runs on each resize of the map and on each change of the loading state.
void LocationPicker::layoutCover()
{
    m_cover->setGeometry(m_map->rect());
    QPalette pal = m_cover->palette();
    QColor background = palette().color(QPalette::Window);
    background.setAlphaF(0.7);
    pal.setColor(QPalette::Window, background);
    m_cover->setPalette(pal);
    m_spinner->move((m_cover->width() - m_spinner->width()) / 2, (m_cover->height() - m_spinner->height()) / 2);
    if (m_header) {
        m_header->setGeometry(0, 0, m_map->width(), m_header->sizeHint().height());
        m_header->raise();
    }
    if (m_navigation) m_navigation->raise();
    // A zoom can only be worked out from a real map size. Until there is one the flag stays set
    // and a later resize does the fitting; it is cleared first so that the circle is fitted once
    // and later resizes leave the user's view alone.
    if (m_fitPending && m_map->width() > 1 && m_map->height() > 1) {
        m_fitPending = false;
        fitCircle();
    }
}

void LocationPicker::start()
{
    // A missing coordinate counts as 0. If isPoint() turns the pair down, m_chosen stays empty and
    // the device position can take its place below.
    const LatLng given{m_options.latitude.value_or(0), m_options.longitude.value_or(0)};
    if (isPoint(given)) choose(given, false);
    setLoading(true);
    QPointer<LocationPicker> self(this);
    spawn(this, askDevicePosition(), [self](const std::optional<LatLng> &here) {
        if (!self) return;
        self->m_device = here;
        // Pre-placed only: a caller's switched-off state stays until the user
        // switches the location on or taps the map.
        if (here && !self->m_chosen) self->m_chosen = here;
        self->setLoading(false);
        self->refreshMarkers();
        self->refreshCircle();
        if (self->m_chosen) {
            self->m_map->moveTo(*self->m_chosen, kZoom);
            if (!self->m_off) self->m_map->setPopup(kChosenMarker, new MarkerAddress(*self->m_chosen));
        }
        // Comes after moveTo(), because the fit replaces the fixed zoom with one worked out from
        // the circle. layoutCover() fits at once if the map has its size and otherwise leaves it
        // pending.
        if (self->m_options.showDistance && self->m_distance > 0) {
            self->m_fitPending = true;
            self->layoutCover();
        }
        // Set before the signal, so a slot connected to started() already sees isReady() as true.
        self->m_ready = true;
        Q_EMIT self->started();
    });
}

// Used both for the device position and for the address lookup. While it is on, the check button
// is hidden, and the map tap handler and confirm() return early, so a second lookup cannot start
// beside the first.
void LocationPicker::setLoading(bool on)
{
    m_loading = on;
    m_check->setVisible(!on);
    layoutCover();
    m_cover->setVisible(on);
    if (m_header) m_header->raise();
    if (m_navigation) m_navigation->raise();
    Q_EMIT loadingChanged(on);
}

// Brings the switch, wheel zoom and navigation overlay in line with the flag, whether the change
// came from the switch or from a map tap. The chosen point is kept, so switching off and on again
// brings back the same place.
void LocationPicker::setSwitchedOff(bool off)
{
    m_off = off;
    // The switch shows "on", the opposite of off, so equal values mean that it disagrees. Its
    // signals are blocked during the correction, or toggled would call this method again.
    if (m_switch && m_switch->isChecked() == off) {
        const QSignalBlocker block(m_switch);
        m_switch->setChecked(!off);
    }
    m_map->setWheelZoom(!off);
    if (off && m_navigation) {
        m_navigation->deleteLater();
        // deleteLater() frees the overlay only when the event loop runs. The pointer is cleared at
        // once, since the next switch-on creates a new overlay only if it is null.
        m_navigation = nullptr;
    } else if (!off && !m_navigation) {
        m_navigation = new LocationNavigationOptions(m_map, 2, m_device, true);
        connect(m_navigation, &LocationNavigationOptions::centred, this, &LocationPicker::onCentred);
        m_navigation->raise();
    }
}

void LocationPicker::choose(const LatLng &p, bool openPopup)
{
    m_chosen = p;
    refreshMarkers();
    refreshCircle();
    if (openPopup) m_map->setPopup(kChosenMarker, new MarkerAddress(p));
}

void LocationPicker::refreshMarkers()
{
    QList<MapMarker> markers;
    // With no chosen point, or one that differs, the device gets its own marker. When both are the
    // same place only the pin is drawn.
    if (m_device && m_device != m_chosen) markers.append({kDeviceMarker, *m_device, MarkerLook::CurrentPosition});
    if (m_chosen) markers.append({kChosenMarker, *m_chosen, MarkerLook::PlacePin});
    m_map->setMarkers(markers);
}

// The circle lies around the chosen point, or around the device while nothing is chosen. The
// distance is in kilometres and the map takes metres, so 2 becomes 2000; a distance of 0 removes
// the circle.
void LocationPicker::refreshCircle()
{
    const std::optional<LatLng> centre = m_chosen ? m_chosen : m_device;
    if (!m_options.showDistance || m_distance <= 0 || !centre)
        m_map->setCircle(std::nullopt, 0, kCircleColour, 2);
    else
        m_map->setCircle(centre, m_distance * 1000, kCircleColour, 2);
}

void LocationPicker::fitCircle()
{
    const std::optional<LatLng> centre = m_chosen ? m_chosen : m_device;
    if (!centre) return;
    const LatLngBounds bounds = circleBounds(*centre, m_distance * 1000);
    m_map->moveTo(*centre, fitZoom(bounds, m_map->size(), 0, kFitCap));
}

// A distance of 0 is still reported, but the view stays as it is because there is no circle to
// fit.
void LocationPicker::commitDistance()
{
    if (m_distance > 0) fitCircle();
    Q_EMIT distanceChosen(m_distance);
}

// The text keeps one decimal and the label beside the slider drops it: an initial 12.5 reads
// "12.5" in the text and "12" beside the slider.
void LocationPicker::showDistance()
{
    m_distanceText->setText(KxLocalization::trans(this, QStringLiteral("Distance")) + QStringLiteral(": ")
                            + QString::number(m_distance, 'f', 1) + QStringLiteral(" (")
                            + KxLocalization::trans(this, QStringLiteral("km")) + QStringLiteral(")"));
    m_sliderValue->setText(QString::number(qint64(m_distance)));
}

// Moves the pin to the device position. When that is unknown the pin is removed instead, and
// confirm() then does nothing while the location is on, until a point is chosen again.
void LocationPicker::onCentred()
{
    m_map->closePopups();
    if (m_device) {
        choose(*m_device, true);
    } else {
        m_chosen.reset();
        refreshMarkers();
        refreshCircle();
    }
}

// Waits 600 ms and goes on only if no later edit raised the counter, so typing five letters
// quickly makes one lookup, for the last text. A hit only moves the map; the pin stays where it is
// until the user taps.
QCoro::Task<> LocationPicker::searchLater(quint64 generation)
{
    QPointer<LocationPicker> self(this);
    const bool passed = co_await delay(std::chrono::milliseconds(kSearchDebounceMs), self);
    // self is used without a check right below, so a wait that did not run to its end must stop
    // here.
    if (!passed) co_return;
    if (generation != self->m_searchGeneration) co_return;
    const QString text = self->m_search->text().trimmed();
    if (text.isEmpty()) co_return;
    std::optional<LatLng> found;
    try {
        found = co_await LocationProvider::searchLocation(text);
    } catch (const std::exception &e) {
        Utils::logDebug(QStringLiteral("LocationPicker search: ") + QString::fromUtf8(e.what()));
    }
    if (!self || !found) co_return;
    self->m_map->moveTo(*found, kZoom);
}

void LocationPicker::confirm()
{
    if (m_loading) return;
    // Tested before the chosen point, which may still be set from earlier: switched off means
    // coordinates 0, 0 and no address, whatever the pin says.
    if (m_off) {
        Q_EMIT picked(0.0, 0.0, std::nullopt);
        return;
    }
    if (!m_chosen) return;
    spawn(this, finish());
}

// The point is copied before the wait, so the reported coordinates and the address belong together
// even if m_chosen changes meanwhile. A failed lookup is only logged; the point is then reported
// with an empty address.
QCoro::Task<> LocationPicker::finish()
{
    QPointer<LocationPicker> self(this);
    const LatLng point = *m_chosen;
    setLoading(true);
    QString address;
    try {
        address = co_await LocationProvider::getLocationAddress(point.latitude, point.longitude);
    } catch (const std::exception &e) {
        Utils::logDebug(QStringLiteral("LocationPicker address: ") + QString::fromUtf8(e.what()));
    }
    if (!self) co_return; // closed meanwhile: the address is dropped
    self->setLoading(false);
    Q_EMIT self->picked(point.latitude, point.longitude, address);
}

} // namespace map

LocationMapPicker::LocationMapPicker(const LocationPickerOptions &options, QWidget *parent)
    : QWidget(parent)
    , m_picker(new map::LocationPicker(options, this))
{
    setObjectName(QStringLiteral("kxLocationMapPicker"));
    setAutoFillBackground(true); // the theme's background under the distance row
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_picker);
    connect(m_picker, &map::LocationPicker::distanceChosen, this, &LocationMapPicker::distanceChosen);
    connect(m_picker, &map::LocationPicker::picked, this,
            [this](double latitude, double longitude, const std::optional<QString> &address) {
                // A switched-off location and a failed lookup both arrive as an empty text.
                // Callers can tell them apart only by the coordinates.
                const QString text = address.value_or(QString());
                Q_EMIT result(latitude, longitude, text);
                closeDialog(this, QVariant::fromValue(PickedLocation{latitude, longitude, text}));
            });
}

QCoro::Task<std::optional<PickedLocation>> LocationMapPicker::open(QWidget *context, LocationPickerOptions options,
                                                                   std::function<void(double km)> distanceChosen)
{
    auto *page = new LocationMapPicker(options);
    // The page is the context object of the connection, so the callback is dropped together with
    // the page.
    if (distanceChosen) QObject::connect(page, &LocationMapPicker::distanceChosen, page, std::move(distanceChosen));
    DialogOptions dialog;
    dialog.barrierDismissible = false;
    dialog.routeName = QStringLiteral("/location_picker");
    dialog.fullWidth = true;
    dialog.panelBackground = false;
    const QVariant answer = co_await showDialog(context, page, dialog);
    // Leaving the dialog without a pick gives no PickedLocation and so none. A switched-off
    // location is a real answer: a PickedLocation with 0, 0 and an empty address.
    if (!answer.canConvert<PickedLocation>()) co_return std::nullopt;
    co_return answer.value<PickedLocation>();
}

} // namespace kx
