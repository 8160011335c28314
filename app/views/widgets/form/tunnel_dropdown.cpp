/*
 * Loads the list of web resources once, shows dots while waiting, and then offers the entries in a
 * combo box. The selection is held apart from the combo, so an address set before the list arrives
 * is matched when redraw() first fills it. A user's choice goes through chosen(), which replaces
 * the selection and emits changed(); setAddress() replaces it without that signal.
 */
#include "views/widgets/form/tunnel_dropdown.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "platform/json.h"
#include "registry.h"
#include "services/message_service.h"
#include "spawn.h"
#include "views/widgets/others/loading_view.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPointer>

namespace kx {

namespace {

constexpr int kTunnelDotsSize = 20; // the dots' box is 20 x 16
constexpr int kTunnelDotsLeft = 16;

// The text form of a value, the word null for an absent one.
QString tunnelTextOf(const Json &map, const char *key)
{
    auto it = map.find(key);
    if (it == map.end() || it->is_null()) return QStringLiteral("null");
    return json::asText(*it);
}

} // namespace

namespace TunnelPlan {

QList<TunnelUrl> entriesFrom(const Json &list)
{
    QList<TunnelUrl> out;
    if (!list.is_array()) return out;
    for (const Json &element : list) {
        if (!element.is_object()) continue;
        TunnelUrl entry{tunnelTextOf(element, "Url"), tunnelTextOf(element, "Title"), std::nullopt};
        if (auto resource = element.find("ResourceObject"); resource != element.end() && resource->is_object()) {
            auto id = resource->find("ObjectID");
            if (id != resource->end() && !id->is_null()) {
                // This continues the loop over the elements, so an id of 5 drops the whole entry,
                // while a null or absent id keeps it with no objectID.
                if (!id->is_string()) continue;
                entry.objectID = qs(id->get<std::string>());
            }
        }
        out.append(entry);
    }
    return out;
}

// The address is tried over the whole list before any title is. With entries (a, One) and (b,
// Two), a selection (b, One) gives 1, and (c, One) gives 0 through the title.
int shownIndex(const QList<TunnelUrl> &entries, const TunnelUrl &selection)
{
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].url == selection.url) return i;
    if (selection.title.isEmpty()) return -1;
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].title == selection.title) return i;
    return -1;
}

} // namespace TunnelPlan

TunnelDropdown::TunnelDropdown(const QString &address, const QString &label, QWidget *parent)
    : QWidget(parent)
    , m_selection{address, QString(), std::nullopt}
    , m_label(label)
{
    setObjectName(QStringLiteral("kxTunnelDropdown"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_dots = new DotsIndicator(kTunnelDotsSize, AppTheme::primary, AppTheme::primary, 2000, this);
    // The multiplication must come first in integer arithmetic: 20 * 4 / 5 is 16, while 4 / 5 on
    // its own would be 0.
    m_dots->setFixedSize(kTunnelDotsSize, kTunnelDotsSize * 4 / 5);
    layout->addSpacing(kTunnelDotsLeft);
    layout->addWidget(m_dots);
    m_combo = new QComboBox(this);
    m_combo->setObjectName(QStringLiteral("kxTunnelCombo"));
    m_combo->setPlaceholderText(m_label);
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_combo->hide();
    layout->addWidget(m_combo, 1);
    layout->addStretch();
    // activated is emitted for a user's choice only, not for the setCurrentIndex() call in
    // redraw().
    connect(m_combo, &QComboBox::activated, this, &TunnelDropdown::chosen);
    // Started last, because load() ends in redraw(), which uses the dots and the combo.
    spawn(this, load());
}

TunnelDropdown::~TunnelDropdown() = default;

QCoro::Task<> TunnelDropdown::load()
{
    QPointer<TunnelDropdown> self(this);
    const Json list = co_await Registry::instance().messages().getListWebResourceRequest();
    // The widget may be gone by the time the answer arrives.
    if (!self) co_return;
    m_entries = TunnelPlan::entriesFrom(list);
    m_loading = false;
    redraw();
    Q_EMIT loaded();
}

void TunnelDropdown::setAddress(const QString &address)
{
    // Already in the state the lines below would produce, so there is nothing to redraw.
    if (address == m_selection.url && m_selection.title.isEmpty()) return;
    m_selection = TunnelUrl{address, QString(), std::nullopt};
    redraw();
}

void TunnelDropdown::redraw()
{
    m_dots->setVisible(m_loading);
    // An empty list hides the chooser altogether (the list never changes after).
    if (!m_loading && m_entries.isEmpty()) hide();
    m_combo->setVisible(!m_loading && !m_entries.isEmpty());
    if (m_loading) return;
    m_filling = true;
    // The entries are set once, by load(), so a differing count is enough to tell that the combo
    // is still unfilled. Later redraws only move the current index.
    if (m_combo->count() != m_entries.size()) {
        m_combo->clear();
        for (const TunnelUrl &entry : std::as_const(m_entries)) m_combo->addItem(entry.title);
    }
    m_combo->setCurrentIndex(TunnelPlan::shownIndex(m_entries, m_selection));
    m_filling = false;
}

void TunnelDropdown::chosen(int index)
{
    // Ignores calls made while redraw() fills the combo, and any index outside the entries.
    if (m_filling || index < 0 || index >= m_entries.size()) return;
    m_selection = m_entries[index];
    redraw();
    Q_EMIT changed(m_selection.url, m_selection.title, m_selection.objectID.value_or(QString()));
}

} // namespace kx
