#pragma once
// A full-window picker of the user's objects of one kind: bucket templates,
// templates or channels. The objects are filtered by name and tag, ticked one
// (radio) or several (check boxes); for channels the four view switches may
// be shown. The check mark hands the switches' values to the caller, then
// closes with the ticked objects (perhaps none); back closes with none.
#include "models/object_view_option.h"
#include "platform/object_picker_seams.h"

#include "config/size_config.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QToolButton;

namespace kx {

class FilterField;
class KxSwitch;
class ListViewObject;
class LoadingView;
class ObjectListModel;
class ObjectModel;
using ObjectModelPtr = std::shared_ptr<ObjectModel>;

struct ObjectPickerOptions {
    QString kind;  // the object type or list identifier (table of kinds)
    QString title; // untranslated
    bool multiple = false;
    bool showViewOptions = false;
    std::optional<ObjectViewOption> viewOption;
};

namespace ObjectPickerPlan {
inline constexpr QLatin1String kTemplatesRoot{"f094b53f-a823-4734-9723-c643c718896b"};
// Whether the kind is one the picker offers objects of.
bool knownKind(const QString &kind);
// The source after the filter: names (display names, lower-cased) holding
// the lower-cased text, then, with tags chosen, objects of one of them.
QList<ObjectModelPtr> filter(const QList<ObjectModelPtr> &source, const QString &text, const QStringList &tagIDs);
// The untranslated text of an empty list: "No results for "<text>"" with a
// filter text, else "No Data".
QString emptyText(const QString &filterText);
// The four switch labels, in order.
QStringList viewOptionLabels();
} // namespace ObjectPickerPlan

// The ticked objects, in the order ticked; one per ObjectID.
struct ObjectPickerSelection {
    bool multiple = false;
    QList<ObjectModelPtr> objects;

    bool contains(const QString &objectID) const;
    // A tap on a row: a ticked object goes; else it is added (or is the whole
    // selection, with one choice).
    void tap(const ObjectModelPtr &object);
};

class ObjectPickers : public QWidget {
    Q_OBJECT
public:
    explicit ObjectPickers(ObjectPickerOptions options, QWidget *parent = nullptr);
    ~ObjectPickers() override;
    // A page over the whole window: as tall as the window lets it be.
    QSize sizeHint() const override { return {SizeConfig::dialogMaxWidth, 100000}; }

    // The picker over `context`'s window. `onViewOption` gets the switches'
    // values on a confirm, before the picker closes.
    static QCoro::Task<std::optional<QList<ObjectModelPtr>>>
    open(QWidget *context, ObjectPickerOptions options,
         std::function<void(const ObjectViewOption &)> onViewOption = {});

    bool isLoading() const { return m_loading; }
    const ObjectViewOption &viewOption() const { return m_viewOption; }
    const ObjectPickerSelection &selection() const { return m_selection; }
    const QList<ObjectModelPtr> &shown() const { return m_shown; }
    FilterField *filterField() const { return m_filter; }
    ListViewObject *list() const { return m_list; }
    QLabel *emptyLabel() const { return m_empty; }
    QToolButton *confirmButton() const { return m_confirm; }
    QList<KxSwitch *> switches() const { return m_switches; }
    // The selection mark of a shown row, if its row is in view.
    QWidget *markOf(const QString &objectID) const;

    void tap(const ObjectModelPtr &object);
    void confirm();

Q_SIGNALS:
    void loaded();
    void viewOptionConfirmed(const kx::ObjectViewOption &option);
    // Closed with these objects (none: back).
    void finished(const std::optional<QList<kx::ObjectModelPtr>> &objects);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QCoro::Task<> load();
    void applyFilter();
    void rebuild();
    void finish(const std::optional<QList<ObjectModelPtr>> &objects);

    ObjectPickerOptions m_options;
    ObjectViewOption m_viewOption;
    bool m_loading = false;
    bool m_closed = false;
    QString m_filterText;
    QStringList m_tagIDs;
    QList<ObjectModelPtr> m_source;
    QList<ObjectModelPtr> m_shown;
    ObjectPickerSelection m_selection;
    QToolButton *m_confirm;
    FilterField *m_filter;
    ObjectListModel *m_model;
    ListViewObject *m_list;
    QLabel *m_empty;
    LoadingView *m_spinner;
    QList<KxSwitch *> m_switches;
};

// The picker as the registry's object picker (one choice, no switches).
class DesktopObjectPicker : public ObjectPickerSeam {
public:
    QCoro::Task<std::optional<std::vector<std::shared_ptr<ObjectModel>>>>
    pickObjects(QWidget *context, QString objectTypeId, QString title) override;
};

} // namespace kx
