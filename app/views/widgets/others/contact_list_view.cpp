/*
 * Narrows a copied list of contacts by text and tag, paints the remaining rows, and turns clicks
 * on them into picks. Text and tag changes go through runFilter, which refills the model and swaps
 * in a message when no row is left. A click reaches the view's event filter, then select, which
 * updates the ContactSelection, has the model announce the change and hands the picks to the
 * notifier. The model only refers to the view's selection, so painting and clicking read one
 * state. Filtering leaves that state alone, so a picked contact stays picked while hidden.
 */
#include "views/widgets/others/contact_list_view.h"
#include "views/widgets/list_view/row_list_view.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/data_helper.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/object_model.h"
#include "views/lists/row_delegate.h"
#include "registry.h"
#include "services/object_service.h"
#include "views/paint/avatar_painter.h"
#include "views/paint/painters.h"
#include "views/widgets/avatar/avatar_images.h"
#include "views/widgets/others/filter_field.h"
#include "views/widgets/others/refresh_loading.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPolygonF>
#include <QStackedLayout>
#include <QStyleOptionButton>
#include <QVBoxLayout>

namespace kx {

// Replaces the whole list and emits even when nothing differs. Storing comes first, so a slot on
// changed() already reads the new picks.
void ContactListViewNotifier::setListContactSelected(const QList<ContactPtr> &contacts)
{
    m_selected = contacts;
    Q_EMIT changed();
}

// The pointers are dereferenced unchecked, so the stored list must hold no null;
// ContactSelection::select keeps to that by refusing null contacts.
QStringList ContactListViewNotifier::getListContactIDSelected() const
{
    QStringList ids;
    for (const ContactPtr &c : m_selected) ids << c->objectID;
    return ids;
}

// The rows show this name and the filter searches it, so a query matches what the user reads.
QString ContactFilter::displayName(const ObjectModel &contact)
{
    return DataHelper::getDisplayName(contact.objectID, contact.objectTypeID, contact.name);
}

// A contact must pass both tests; an empty query or an empty tag list switches its own test off.
// The query "AN" becomes "an" and finds a contact named "Anna" as well as one described as
// "Manager". Null entries are dropped here, so the model's rows hold none.
QList<ContactPtr> ContactFilter::apply(const QList<ContactPtr> &all, const QString &query, const QStringList &tagIDs)
{
    QList<ContactPtr> out;
    const QString q = query.toLower();
    for (const ContactPtr &c : all) {
        if (!c) continue;
        if (!q.isEmpty() && !displayName(*c).toLower().contains(q) && !c->description.toLower().contains(q)) continue;
        if (!tagIDs.isEmpty() && !tagIDs.contains(c->tag)) continue;
        out.append(c);
    }
    return out;
}

void ContactSelection::select(const ContactPtr &contact, bool wanted)
{
    if (!contact) return;
    // Single mode returns before `wanted` is looked at: there is no unpicking, only replacing.
    if (!m_multi) {
        m_chosen = contact;
        return;
    }
    if (!wanted) {
        // Compares ids, not pointers, since the same contact may arrive as another object after
        // setCandidates.
        m_ticked.removeIf([&](const ContactPtr &c) { return c->objectID == contact->objectID; });
        return;
    }
    // Keeps duplicates out: clicking the same row twice leaves one entry, at its first position.
    if (!isSelected(contact->objectID)) m_ticked.append(contact);
}

bool ContactSelection::isSelected(const QString &objectID) const
{
    if (!m_multi) return m_chosen && m_chosen->objectID == objectID;
    for (const ContactPtr &c : m_ticked)
        if (c->objectID == objectID) return true;
    return false;
}

QList<ContactPtr> ContactSelection::picked() const
{
    if (m_multi) return m_ticked;
    return m_chosen ? QList<ContactPtr>{m_chosen} : QList<ContactPtr>{};
}

ContactListModel::ContactListModel(const ContactSelection &selection, QObject *parent)
    : QAbstractListModel(parent)
    , m_selection(selection)
{}

// The reset makes views drop their old indexes. Picks survive it because they are kept by contact,
// not by row number.
void ContactListModel::setContacts(QList<ContactPtr> contacts)
{
    beginResetModel();
    m_rows = std::move(contacts);
    endResetModel();
}

// Gives null for a row outside the list, including the -1 of an invalid index; data() and the
// click handling rely on that.
ContactPtr ContactListModel::contactAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : nullptr;
}

ContactTextLines ContactTextLines::of(const QRect &text, const QFont &name, const QFont &description)
{
    const int nameHeight = QFontMetrics(name).height();
    const int descriptionHeight = QFontMetrics(description).height();
    const int gap = SizeConfig::gapTiny;
    // Half of the height left over goes above the pair. In a text area 56 high from 0, with lines
    // of 20 and 14 and a gap of 4, the name starts at (56 - 20 - 4 - 14) / 2 = 9 and the
    // description at 33, which leaves 9 below.
    const int top = text.top() + (text.height() - nameHeight - gap - descriptionHeight) / 2;
    return {QRect(text.left(), top, text.width(), nameHeight),
            QRect(text.left(), top + nameHeight + gap, text.width(), descriptionHeight)};
}

// SelectedRole is read from the selection on demand, so announcing the change is enough to redraw.
// All rows are named because a single pick also alters the row that loses it. An empty model has
// no last index to name.
void ContactListModel::selectionChanged()
{
    if (!m_rows.isEmpty()) Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {SelectedRole});
}

int ContactListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant ContactListModel::data(const QModelIndex &index, int role) const
{
    const ContactPtr c = index.isValid() ? contactAt(index.row()) : nullptr;
    if (!c) return {};
    switch (role) {
    case Qt::DisplayRole: return ContactFilter::displayName(*c);
    case ObjectIdRole: return c->objectID;
    case DescriptionRole: return c->description;
    case SelectedRole: return m_selection.isSelected(c->objectID);
    case InitialsRole: {
        const QString name = ContactFilter::displayName(*c).trimmed();
        return name.isEmpty() ? QString() : name.left(1).toUpper();
    }
    default: return {};
    }
}

namespace {

constexpr int kContactAvatar = 24;
constexpr int kRowHeight = 56;
constexpr int kFilterBarHeight = 56;

// The selection control at the row's end.
QRect controlIn(const QRect &row)
{
    // Painting and hit testing share this rectangle, so the control that is drawn is the one that
    // reacts.
    const int side = SizeConfig::iconSmall;
    return QRect(row.right() - SizeConfig::gapLarge - side, row.center().y() - side / 2, side, side);
}

// A contact's row: avatar, name over description, and a check box (blue when
// ticked) or a radio button at the end; a thin divider under it.
class ContactDelegate : public RowDelegate {
public:
    ContactDelegate(bool multi, QObject *parent)
        : RowDelegate(parent)
        , m_multi(multi)
    {}

protected:
    void paintRow(QPainter &p, const QStyleOptionViewItem &o, const QModelIndex &i) const override
    {
        const QRect r = o.rect;
        const QColor text = o.palette.color(QPalette::Text);
        const QRect avatar(r.left() + SizeConfig::gapLarge, r.center().y() - kContactAvatar / 2, kContactAvatar,
                           kContactAvatar);
        const QString id = i.data(ContactListModel::ObjectIdRole).toString();
        const ObjectModelPtr cached = Registry::instance().objects().get(id);
        // The contact itself is not available through a role, so it is taken from the model
        // directly. With another kind of model `row` is null and only a cached record can give a
        // face.
        const auto *contacts = qobject_cast<const ContactListModel *>(i.model());
        const ContactPtr row = contacts ? contacts->contactAt(i.row()) : nullptr;
        // The cached record, as the rest of the app shows the person; the row's own without one.
        if (const ObjectModelPtr &person = cached ? cached : row) paint::personFace(p, avatar, *person);
        const QRect control = controlIn(r);
        const int textLeft = avatar.right() + SizeConfig::gapLarge;
        // Ends a small gap before the control, so a long text is elided instead of running under
        // it.
        const QRect textRect(textLeft, r.top(), control.left() - SizeConfig::gapSmall - textLeft, r.height());
        p.save();
        QFont name = o.font;
        name.setPixelSize(SizeConfig::fontBody + 2);
        p.setFont(name);
        p.setPen(text);
        const QString description = i.data(ContactListModel::DescriptionRole).toString();
        const QFontMetrics nfm(name);
        // Without a description the name is centred alone in the row instead of keeping its place
        // above an empty line.
        if (description.isEmpty()) {
            p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                       nfm.elidedText(i.data().toString(), Qt::ElideRight, textRect.width()));
        } else {
            QFont small = o.font;
            small.setPixelSize(SizeConfig::fontCaption + 1);
            const ContactTextLines lines = ContactTextLines::of(textRect, name, small);
            p.drawText(lines.name, Qt::AlignVCenter | Qt::AlignLeft,
                       nfm.elidedText(i.data().toString(), Qt::ElideRight, textRect.width()));
            p.setFont(small);
            p.setPen(o.palette.color(QPalette::PlaceholderText));
            p.drawText(lines.description, Qt::AlignVCenter | Qt::AlignLeft,
                       QFontMetrics(small).elidedText(description, Qt::ElideRight, textRect.width()));
        }
        // The control.
        const bool on = i.data(ContactListModel::SelectedRole).toBool();
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = AppTheme::primary;
        if (m_multi) {
            p.setPen(QPen(on ? accent : text, 2));
            p.setBrush(on ? accent : Qt::transparent);
            // The inset of 2 keeps the 2 pixel wide outline inside the control's rectangle.
            p.drawRoundedRect(QRectF(control).adjusted(2, 2, -2, -2), 2, 2);
            if (on) {
                p.setPen(QPen(Qt::white, 2));
                // The tick runs from the left middle to the bottom and up to the top right. For a
                // control of 20 by 20 at the origin the box is 5 to 15, and the points are (5,
                // 10), (9, 15) and (15, 5).
                const QRectF c = QRectF(control).adjusted(5, 5, -5, -5);
                p.drawPolyline(
                    QPolygonF({QPointF(c.left(), c.center().y()), QPointF(c.left() + c.width() * 0.4, c.bottom()),
                               QPointF(c.right(), c.top())}));
            }
        } else {
            p.setPen(QPen(on ? accent : text, 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(control).adjusted(2, 2, -2, -2));
            if (on) {
                p.setPen(Qt::NoPen);
                p.setBrush(accent);
                p.drawEllipse(QRectF(control).adjusted(6, 6, -6, -6));
            }
        }
        // Divider.
        p.setPen(QPen(AppTheme::current().dividerColor, 0));
        // The half pixel puts the line on the centre of the row's last pixel line, so antialiasing
        // does not smear it over two.
        p.drawLine(QPointF(r.left(), r.bottom() + 0.5), QPointF(r.right(), r.bottom() + 0.5));
        p.restore();
    }
    int rowHeight(const QStyleOptionViewItem &, const QModelIndex &) const override { return kRowHeight; }

private:
    bool m_multi;
};

} // namespace

// Builds the filter bar, the list and the message, then fills them through runFilter. That call
// touches the model, the message and the stack, so it must come after all three exist.
ContactListView::ContactListView(QWidget *header, ContactListViewNotifier *notifier, bool multiSelect, QWidget *parent)
    : QWidget(parent)
    , m_selection(multiSelect)
    , m_notifier(notifier)
{
    setObjectName(QStringLiteral("kxContactListView"));
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (header) column->addWidget(header);
    auto *bar = new QWidget(body);
    bar->setFixedHeight(kFilterBarHeight);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(SizeConfig::gapSmall, 0, SizeConfig::gapSmall, 0);
    m_filter = new FilterField(true, 0, bar);
    barRow->addWidget(m_filter);
    column->addWidget(bar);

    // The model keeps a reference to m_selection, so it must not be used beyond this view's life.
    m_model = new ContactListModel(m_selection, this);
    m_list = new RowListView(body);
    m_list->setObjectName(QStringLiteral("kxContactList"));
    m_list->setModel(m_model);
    auto *delegate = new ContactDelegate(multiSelect, m_list);
    delegate->setModel(m_model);
    m_list->setItemDelegate(delegate);
    // Repaints the rows when an avatar becomes ready. The overload without arguments has to be
    // named because QWidget::update has several.
    connect(&AvatarImages::instance(), &AvatarImages::ready, m_list->viewport(), qOverload<>(&QWidget::update));
    // Lets the list measure one row for all, which holds only while the delegate's rowHeight is
    // the same for each row.
    m_list->setUniformItemSizes(true);
    // Qt's own selection is switched off because ContactSelection decides what is picked.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    // A scroll area's mouse events arrive at its viewport, so the filter has to sit there and not
    // on the list.
    m_list->viewport()->installEventFilter(this);
    m_empty = new QLabel(body);
    m_empty->setObjectName(QStringLiteral("kxContactListEmpty"));
    // The message repeats the user's query, so markup typed there must show as plain characters.
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_empty->setWordWrap(true);
    m_stack = new QStackedLayout;
    m_stack->addWidget(m_list);
    m_stack->addWidget(m_empty);
    column->addLayout(m_stack, 1);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_loading = new RefreshLoading(body, true, Qt::AlignTop | Qt::AlignHCenter, this);
    outer->addWidget(m_loading);

    connect(m_filter, &FilterField::filterChanged, this, [this](const QString &q) { runFilter(q, m_tagIDs); });
    connect(m_filter, &FilterField::tagFilterChanged, this,
            [this](const QStringList &tags) { runFilter(m_query, tags); });

    // One copy, taken now; later changes of the contact list are not followed.
    m_all = Data::contactList();
    runFilter(QString(), {});
    m_loading->setLoading(false);
}

ContactListView::~ContactListView() = default;

// Stores both criteria because each filter signal brings only one of them and the other is taken
// from here. The rows are filtered by the query as typed; the trimmed form serves only the
// message.
void ContactListView::runFilter(const QString &query, const QStringList &tagIDs)
{
    m_query = query;
    m_tagIDs = tagIDs;
    m_model->setContacts(ContactFilter::apply(m_all, query, tagIDs));
    const bool none = m_model->rowCount() == 0;
    const QString trimmed = m_query.trimmed();
    m_empty->setText(KxLocalization::trans(
        this, trimmed.isEmpty() ? QStringLiteral("No data") : QStringLiteral("No results for \"%1\"").arg(trimmed)));
    m_stack->setCurrentWidget(none ? static_cast<QWidget *>(m_empty) : m_list);
}

// Applies the current query and tags to the new contacts at once. Existing picks stay, even those
// the new list does not contain.
void ContactListView::setCandidates(QList<ContactPtr> contacts)
{
    m_all = std::move(contacts);
    runFilter(m_query, m_tagIDs);
}

// The selection must change first, since both the repaint and the notifier read from it. The
// notifier may be null.
void ContactListView::select(const ContactPtr &contact, bool wanted)
{
    m_selection.select(contact, wanted);
    m_model->selectionChanged();
    if (m_notifier) m_notifier->setListContactSelected(m_selection.picked());
}

QRect ContactListView::controlRect(int row) const { return controlIn(m_list->visualRect(m_model->index(row))); }

bool ContactListView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton) return false;
        // Outside the rows the index is invalid and its row is -1, so contactAt returns null and
        // the event goes on to the list.
        const QModelIndex index = m_list->indexAt(e->position().toPoint());
        const ContactPtr contact = m_model->contactAt(index.row());
        if (!contact) return false;
        // The check box itself toggles; the rest of the row only picks.
        const bool onControl = controlRect(index.row()).contains(e->position().toPoint());
        const bool wanted =
            m_selection.isMultiSelect() && onControl ? !m_selection.isSelected(contact->objectID) : true;
        select(contact, wanted);
        return true;
    }
    return false;
}

} // namespace kx
