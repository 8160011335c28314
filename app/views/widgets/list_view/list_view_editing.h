#pragma once
// The multi-select editor of an object list: every record with a check box,
// "Select All", and a bar of the actions the selected objects offer merged
// into one set, each run on all selected objects through the host's action
// handler after a confirmation, under a loading overlay while it runs.
#include "views/widgets/list_view/list_view_object.h"

#include <QIcon>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

class QCheckBox;
class QLabel;
class QListView;
class QStandardItemModel;
class QHBoxLayout;
class QToolButton;

namespace kx {

class LoadingCover;

struct ObjectEditing {
    ObjectModelPtr object;
    std::vector<SlideAction> actions; // start pane, then end pane
};

namespace EditingPlan {

inline constexpr int kSlotWidth = 64;

// The union of the selected records' actions (first record's entry wins),
// less the single-object actions when more than one is selected, by order
// index (stable).
std::vector<SlideAction> mergeActions(const std::vector<ObjectEditing> &records, const QStringList &selected);

// Buttons in the bar and entries under "More" for `actions` at `width`.
struct Bar {
    int buttons = 0;
    int more = 0; // 0: no More
};
Bar barLayout(int width, int actions);

// Every action asks, but Delete with someone else's person or moment bucket in the selection.
bool needsConfirm(ActionType action, const QList<ObjectModelPtr> &objects, const QString &myId);

} // namespace EditingPlan

// One action of a multi-select bar as it is drawn.
struct EditingBarEntry {
    ActionType action;
    QIcon icon;
    QString label;
    QString objectName;
};

// Empties `row` and fills it, centred, with 64-wide buttons for the entries
// that fit `width` and a "More" menu button (`moreName`) holding the rest.
// The buttons made, by action; a click or a menu entry calls `run`.
std::vector<std::pair<ActionType, QToolButton *>> fillEditingBar(QHBoxLayout *row, QWidget *parent, int width,
                                                                 const std::vector<EditingBarEntry> &entries,
                                                                 const QColor &ink, const QString &moreName,
                                                                 const std::function<void(ActionType)> &run);

class ListViewEditing : public QWidget {
    Q_OBJECT
public:
    ListViewEditing(std::vector<ObjectEditing> records, const ObjectModelPtr &first, QWidget *parent = nullptr);
    ~ListViewEditing() override;

    void setActionHandler(ListViewObject::ActionHandler handler) { m_handler = std::move(handler); }
    SelectedObjectNotifier &selection() { return m_selection; }
    bool isLoading() const { return m_loading; }
    // Runs `action` on the selected objects (what a bar button does).
    QCoro::Task<> runAction(ActionType action);
    // As tall as the window lets it: it is shown as a full-screen dialog.
    QSize sizeHint() const override { return {480, 100000}; }

protected:
    void resizeEvent(QResizeEvent *) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void rebuildBar();
    void paintBack();
    void setLoading(bool loading);
    QList<ObjectModelPtr> selectedObjects() const;

    std::vector<ObjectEditing> m_records;
    SelectedObjectNotifier m_selection;
    ListViewObject::ActionHandler m_handler;
    QToolButton *m_back;
    QLabel *m_title;
    QCheckBox *m_all;
    QListView *m_list;
    QStandardItemModel *m_rows;
    QWidget *m_bar;
    QHBoxLayout *m_barLayout;
    LoadingCover *m_overlay;
    bool m_loading = false;
    bool m_syncing = false;
};

} // namespace kx
