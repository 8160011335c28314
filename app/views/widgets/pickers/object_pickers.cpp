/*
 * Lets the user tick objects in a full-window list and hands them to the coroutine that awaits
 * open(). Inside the widget, load() fills m_source, applyFilter() derives m_shown from it, and
 * rebuild() brings the list, empty text, spinner and marks in line with the current state. The
 * selection is held apart from both lists, so ticked objects survive a change of filter. Confirm,
 * back and Escape end in finish(), which emits its result before it closes the dialog.
 */
#include "views/widgets/pickers/object_pickers.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/data_helper.h"
#include "locale/kx_localization.h"
#include "models/object_model.h"
#include "platform/dialogs.h"
#include "platform/icon_font.h"
#include "registry.h"
#include "services/object_service.h"
#include "spawn.h"
#include "views/lists/named_object_rows.h"
#include "views/widgets/app_bar/bar_icon_button.h"
#include "views/widgets/app_bar/kx_app_bar.h"
#include "views/widgets/list_view/list_view_object.h"
#include "views/widgets/others/filter_field.h"
#include "views/widgets/others/kx_switch.h"
#include "views/widgets/others/loading_view.h"

#include <QApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {

namespace ObjectPickerPlan {

// These are the three identifiers load() has a branch for, so a new kind has to be added in both
// places.
bool knownKind(const QString &kind)
{
    return kind == ObjectTypes::BucketTemplate || kind == kTemplatesRoot || kind == ObjectTypes::Channel;
}

// Works on a copy, so m_source stays whole and a cleared filter brings the objects back. Text and
// tags both have to match: with text "ab" and tags t1 and t2, "Cabin" tagged t2 stays while
// "Cabin" tagged t3 goes.
QList<ObjectModelPtr> filter(const QList<ObjectModelPtr> &source, const QString &text, const QStringList &tagIDs)
{
    QList<ObjectModelPtr> out = source;
    if (!text.isEmpty()) {
        const QString lower = text.toLower();
        out.removeIf([&lower](const ObjectModelPtr &o) {
            return !o || !DataHelper::getDisplayName(o->objectID, o->objectTypeID, o->name).toLower().contains(lower);
        });
    }
    if (!tagIDs.isEmpty()) out.removeIf([&tagIDs](const ObjectModelPtr &o) { return !tagIDs.contains(o->tag); });
    return out;
}

QString emptyText(const QString &filterText)
{
    if (filterText.isEmpty()) return QStringLiteral("No Data");
    return QStringLiteral("No results for \"") + filterText + QLatin1Char('"');
}

// The constructor pairs these with its fields array by index: label 0 goes with showAvatar, label
// 3 with visitorCanOpen. Reordering one list alone would attach a switch to the wrong value.
QStringList viewOptionLabels()
{
    return {QStringLiteral("Show channel avatar"), QStringLiteral("Show channel name"),
            QStringLiteral("Show only channel last message"), QStringLiteral("Visitors can open channel")};
}

} // namespace ObjectPickerPlan

// Objects are compared by ID and not by pointer, so another instance of the same object counts as
// ticked.
bool ObjectPickerSelection::contains(const QString &objectID) const
{
    for (const ObjectModelPtr &o : objects)
        if (o && o->objectID == objectID) return true;
    return false;
}

// With one choice, tapping A, then B, then B again gives {A}, {B} and an empty selection: a second
// tap unticks there too. A null object changes nothing.
void ObjectPickerSelection::tap(const ObjectModelPtr &object)
{
    if (!object) return;
    if (contains(object->objectID)) {
        objects.removeIf([&object](const ObjectModelPtr &o) { return !o || o->objectID == object->objectID; });
    } else if (multiple) {
        objects.append(object);
    } else {
        objects = {object};
    }
}

namespace {

// The selection mark at a row's end: a check box, or a radio symbol filled
// in the accent colour when chosen. A tap goes to the row.
class ObjectPickMark : public QWidget {
public:
    ObjectPickMark(bool multiple, bool on)
        : m_multiple(multiple)
        , m_on(on)
    {
        // markOf() finds the mark by this name. The class has no Q_OBJECT macro, so it cannot be
        // searched for by its own type.
        setObjectName(QStringLiteral("kxObjectPickMark"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    bool isOn() const { return m_on; }
    void setOn(bool on)
    {
        if (on == m_on) return;
        m_on = on;
        update();
    }
    QSize sizeHint() const override { return {SizeConfig::icon, SizeConfig::icon}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // With a side of 24 the ring is 18 wide after 3 comes off each edge, and the dot below is
        // 10 wide after another 4.
        const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
        if (m_multiple) {
            QStyleOptionButton button;
            button.rect = rect();
            button.state = QStyle::State_Enabled | (m_on ? QStyle::State_On : QStyle::State_Off);
            button.palette = palette();
            style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &button, &p, this);
            return;
        }
        p.setPen(QPen(m_on ? AppTheme::primary : AppTheme::placeholderGrey, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(box);
        if (m_on) {
            p.setPen(Qt::NoPen);
            p.setBrush(AppTheme::primary);
            p.drawEllipse(box.adjusted(4, 4, -4, -4));
        }
    }

private:
    bool m_multiple;
    bool m_on;
};

} // namespace

// The view options are taken from m_options, since the options argument has already been moved
// from. This relies on m_options being declared before m_viewOption.
ObjectPickers::ObjectPickers(ObjectPickerOptions options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_viewOption(m_options.viewOption.value_or(ObjectViewOption()))
    , m_filter(new FilterField(true))
    , m_model(new NamedObjectRows(this))
    , m_empty(new QLabel)
{
    setObjectName(QStringLiteral("kxObjectPicker"));
    setAttribute(Qt::WA_StyledBackground, true);
    setFocusPolicy(Qt::StrongFocus);
    m_selection.multiple = m_options.multiple;

    m_confirm = barIconButton("kxObjectPickerConfirm", Icons::check);
    m_confirm->setIcon(IconFont::icon(Icons::check, AppTheme::primary, SizeConfig::icon));
    auto *bar = new KxAppBarSub(KxLocalization::trans(this, m_options.title), nullptr, true, {m_confirm});

    ObjectListTileOptions tile;
    tile.showReactionInfo = true;
    tile.avatarSize = 24;
    tile.customTap = true;
    m_list = new ListViewObject(m_model, tile);
    m_list->setFeatureFlag([](const ObjectModel &) { return ItemFeatureFlag{}; });
    m_list->setTrailing([this](const ObjectModelPtr &o) -> QWidget * {
        return new ObjectPickMark(m_options.multiple, m_selection.contains(o->objectID));
    });
    m_empty->setObjectName(QStringLiteral("kxListEmpty"));
    // The label will show text the user typed, and plain text keeps Qt from reading it as rich
    // text.
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar);
    auto *top = new QVBoxLayout;
    top->setContentsMargins(SizeConfig::gapLarge, SizeConfig::gapSmall, SizeConfig::gapLarge, SizeConfig::gapSmall);
    top->setSpacing(SizeConfig::gapSmall);
    if (m_options.showViewOptions) {
        const QStringList labels = ObjectPickerPlan::viewOptionLabels();
        // These point into m_viewOption itself, so a switch writes straight into what confirm()
        // sends out. The loop's bound of 4 has to match this array and the label list.
        bool *const fields[] = {&m_viewOption.showAvatar, &m_viewOption.showName, &m_viewOption.showOnlyLastMessage,
                                &m_viewOption.visitorCanOpen};
        for (int i = 0; i < 4; ++i) {
            auto *row = new QHBoxLayout;
            auto *label = new QLabel(KxLocalization::trans(this, labels[i]));
            label->setObjectName(QStringLiteral("kxObjectPickerOptionLabel"));
            auto *toggle = new KxSwitch;
            toggle->setObjectName(QStringLiteral("kxObjectPickerOption"));
            toggle->setChecked(*fields[i]);
            bool *field = fields[i];
            const bool initValue = *fields[i];
            connect(toggle, &KxSwitch::toggled, this, [field, initValue](bool value) {
                *field = value;
                qDebug().noquote() << QStringLiteral("initValue: %1, value: %2")
                                          .arg(initValue ? QStringLiteral("true") : QStringLiteral("false"),
                                               value ? QStringLiteral("true") : QStringLiteral("false"));
            });
            row->addWidget(label, 1);
            row->addWidget(toggle);
            top->addLayout(row);
            m_switches << toggle;
        }
    }
    top->addWidget(m_filter);
    column->addLayout(top);
    // The rows keep the filter's side margins: an avatar or a mark never meets the window's edge.
    auto *rows = new QVBoxLayout;
    rows->setContentsMargins(SizeConfig::gapLarge, 0, SizeConfig::gapLarge, 0);
    rows->setSpacing(0);
    rows->addWidget(m_list, 1);
    // The list and the empty text have equal stretch in the same place; rebuild() shows one of
    // them at a time, and that one fills it.
    rows->addWidget(m_empty, 1);
    column->addLayout(rows, 1);
    m_spinner = new LoadingView(SizeConfig::progressRing, SizeConfig::gapTiny, 0, this);

    connect(bar, &KxAppBarSub::navigateBefore, this, [this] { finish(std::nullopt); });
    connect(m_confirm, &QToolButton::clicked, this, &ObjectPickers::confirm);
    connect(m_list, &ListViewObject::rowTapped, this, [this](const ObjectModelPtr &o) { tap(o); });
    connect(m_filter, &FilterField::filterChanged, this, [this](const QString &text) {
        m_filterText = text;
        applyFilter();
    });
    connect(m_filter, &FilterField::tagFilterChanged, this, [this](const QStringList &tags) {
        m_tagIDs = tags;
        applyFilter();
    });
    // Has to stay last: a QCoro task starts running as soon as it is called, so load() reaches its
    // first rebuild() inside this constructor and needs the list, the empty label and the spinner
    // to exist.
    spawn(this, load());
}

ObjectPickers::~ObjectPickers() = default;

QCoro::Task<> ObjectPickers::load()
{
    // The picker can be destroyed while a service call is awaited, so this pointer is checked
    // after the wait, before a member is touched.
    QPointer<ObjectPickers> self(this);
    // Set before the first rebuild(), which would otherwise show the empty text while the objects
    // are still on their way.
    m_loading = true;
    rebuild();
    QList<ObjectModelPtr> source;
    ObjectService &objects = Registry::instance().objects();
    if (m_options.kind == ObjectTypes::BucketTemplate) {
        source = co_await objects.getLazyBucketTemplates();
    } else if (m_options.kind == ObjectPickerPlan::kTemplatesRoot) {
        source = co_await objects.getLazyTemplateList();
    } else if (m_options.kind == ObjectTypes::Channel) {
        source = co_await objects.getLazyChatList();
        source.removeIf([](const ObjectModelPtr &o) { return !o || o->objectTypeID != ObjectTypes::Channel; });
    }
    if (!self) co_return;
    m_source = source;
    m_loading = false;
    applyFilter();
    Q_EMIT loaded();
}

void ObjectPickers::applyFilter()
{
    m_shown = ObjectPickerPlan::filter(m_source, m_filterText, m_tagIDs);
    rebuild();
}

void ObjectPickers::rebuild()
{
    m_model->setObjects(m_shown);
    const bool empty = m_shown.isEmpty() && !m_loading;
    m_list->setVisible(!empty);
    m_empty->setVisible(empty);
    m_empty->setText(KxLocalization::trans(this, ObjectPickerPlan::emptyText(m_filterText)));
    m_spinner->setVisible(m_loading);
    m_spinner->move((width() - m_spinner->width()) / 2, height() / 3);
    m_spinner->raise();
    // A tap changes the selection but not the list, so marks that already exist are updated here.
    // A row without a widget gives null and is skipped; the trailing builder sets the state of its
    // mark when the row is made. The cast relies on ObjectPickMark being what carries the name
    // markOf() looks for.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const ObjectModelPtr o = m_model->objectAt(row);
        if (auto *mark = o ? static_cast<ObjectPickMark *>(markOf(o->objectID)) : nullptr)
            mark->setOn(m_selection.contains(o->objectID));
    }
}

QWidget *ObjectPickers::markOf(const QString &objectID) const
{
    SlideMe *row = m_list->rowWidget(objectID);
    return row ? row->findChild<QWidget *>(QStringLiteral("kxObjectPickMark")) : nullptr;
}

void ObjectPickers::tap(const ObjectModelPtr &object)
{
    m_selection.tap(object);
    rebuild();
}

// An empty selection is allowed and comes out as an empty list, which a caller can tell from the
// nullopt of back or Escape. The view option is emitted first, so its handler has run before the
// result is.
void ObjectPickers::confirm()
{
    Q_EMIT viewOptionConfirmed(m_viewOption);
    finish(m_selection.objects);
}

void ObjectPickers::finish(const std::optional<QList<ObjectModelPtr>> &objects)
{
    // The first ending wins: Escape after a confirm neither replaces the result nor emits finished
    // again.
    if (m_closed) return;
    m_closed = true;
    // Emitted before the dialog closes, so that open() finds its outcome filled when its wait
    // ends.
    Q_EMIT finished(objects);
    closeDialog(this);
}

void ObjectPickers::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        finish(std::nullopt);
        return;
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<std::optional<QList<ObjectModelPtr>>>
ObjectPickers::open(QWidget *context, ObjectPickerOptions options,
                    std::function<void(const ObjectViewOption &)> onViewOption)
{
    auto *picker = new ObjectPickers(std::move(options));
    // Shared by this coroutine and the signal handler, so the value does not depend on the
    // picker's lifetime. It starts as nullopt, which is also the result if the dialog goes away
    // without finish().
    auto outcome = std::make_shared<std::optional<QList<ObjectModelPtr>>>();
    connect(picker, &ObjectPickers::finished, picker,
            [outcome](const std::optional<QList<ObjectModelPtr>> &objects) { *outcome = objects; });
    // Calling an empty std::function throws, so a missing handler is not connected at all.
    if (onViewOption) connect(picker, &ObjectPickers::viewOptionConfirmed, picker, onViewOption);
    co_await showDialog(context, picker, DialogOptions::fullWindow(QStringLiteral("object_picker")));
    co_return *outcome;
}

QCoro::Task<std::optional<std::vector<std::shared_ptr<ObjectModel>>>>
DesktopObjectPicker::pickObjects(QWidget *context, QString objectTypeId, QString title)
{
    ObjectPickerOptions options;
    // The multiple and showViewOptions options keep their false defaults, so at most one object
    // comes back.
    options.kind = objectTypeId;
    options.title = title;
    const std::function<void(const ObjectViewOption &)> noHandler;
    const auto picked = co_await ObjectPickers::open(context, options, noHandler);
    if (!picked) co_return std::nullopt;
    co_return std::vector<std::shared_ptr<ObjectModel>>(picked->begin(), picked->end());
}

} // namespace kx
