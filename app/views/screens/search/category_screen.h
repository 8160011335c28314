#pragma once
// The category picker ("search_category"): the category tree with the
// selected category and its ancestors open, an optional on/off row, the
// selected category's path, and a check button that hands back the choice:
// the selected category while the switch is on, else false; nothing when the
// user goes back. With an apply handler the choice goes to the handler
// (under the loading cover) and the screen closes without a value.
#include "models/category_search_hierarchy.h"
#include "views/screen.h"

#include <QCoroTask>
#include <QModelIndex>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QLabel;
class QStandardItemModel;
class QToolButton;
class QTreeView;

namespace kx {

class CategoryBloc;
class KxSwitch;
class SearchOption;

class CategoryScreen : public Screen {
    Q_OBJECT
public:
    // false, or the chosen category; none: left with the back arrow.
    using Choice = std::variant<bool, CategorySearchHierarchyEntity>;
    using Result = std::optional<Choice>;
    using ApplyHandler = std::function<QCoro::Task<>(Choice)>;

    struct Options {
        std::shared_ptr<SearchOption> searchOption; // its chosen categories seed the selection
        bool showSwitch = false;
        QString selectedCategoryID; // selected on entry
        bool readOnly = false;
    };

    explicit CategoryScreen(Options options, QWidget *parent = nullptr);
    ~CategoryScreen() override;

    // As tall as the window lets it be.
    QSize sizeHint() const override;

    // The screen over `context`'s window as a full-window page named
    // "search_category"; completes with its result when it closed.
    static QCoro::Task<Result> open(QWidget *context, Options options, ApplyHandler apply = {});

    void setApplyHandler(ApplyHandler apply) { m_apply = std::move(apply); }

    CategoryBloc &bloc() const { return *m_bloc; }
    QToolButton *backButton() const { return m_back; }
    QToolButton *checkButton() const { return m_check; }
    KxSwitch *categorySwitch() const { return m_switch; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *pathLabel() const { return m_path; }
    QTreeView *tree() const { return m_tree; }
    // The row of a category id, or an invalid index.
    QModelIndex indexOf(const QString &categoryID) const;
    bool isLoading() const { return m_loading; }
    bool isApplying() const { return m_applying; }

    // The painted title of a category row: "Title (n)", or "Title " without a count.
    static QString rowTitle(const CategorySearchHierarchyEntity &entity);
    bool rowSelected(const QModelIndex &index) const;

protected:
    void retranslate() override;
    void applyTheme() override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void showState();
    void rebuildTree();
    void rowClicked(const QModelIndex &index);
    void confirm();
    QCoro::Task<> applyChoice(Choice choice);
    void finish(Result result);
    void setCover(bool on);

    CategoryBloc *m_bloc;
    bool m_readOnly;
    bool m_showSwitch;
    ApplyHandler m_apply;
    std::shared_ptr<Result> m_sink;
    bool m_loading = false;
    bool m_applying = false;
    bool m_finished = false;
    std::vector<CategorySearchHierarchyEntity> m_rows; // by the row role's number
    std::shared_ptr<void> m_cover;

    QToolButton *m_back;
    QToolButton *m_check = nullptr;
    QLabel *m_title;
    QWidget *m_switchRow = nullptr;
    QLabel *m_switchLabel = nullptr;
    KxSwitch *m_switch = nullptr;
    QLabel *m_path;
    QTreeView *m_tree = nullptr;
    QStandardItemModel *m_model = nullptr;
};

} // namespace kx
