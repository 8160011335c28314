#pragma once
// Creates one bucket-like object under a parent: an empty one, or a copy of
// a bucket template picked from a filterable list (only with the account's
// ObjectTemplate switch; without it the creation starts by itself). The new
// object goes to the front of the parent board's list when opened from a
// board, is handed out through created(), and the screen then gives its place
// to the object's edit screen. A refused creation stays on the screen.
#include "views/framed_screen.h"

#include <QCoroTask>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <optional>

class QLabel;
class QRadioButton;
class QStackedWidget;
class QToolButton;

namespace kx {

class AccountFunctions;
class DebounceTimer;
class FilterField;
class ListViewObject;
class NamedObjectRows;
class ObjectModel;
class ObjectViewBloc;
class RefreshLoading;
using ObjectModelPtr = std::shared_ptr<ObjectModel>;

struct ObjectCreateArgs {
    QString parentID;
    QString objectTypeID;
    std::optional<qint64> tileId; // -1: the board's root items
    QPointer<ObjectViewBloc> objectViewBloc;
    std::optional<bool> visible;
    std::optional<bool> securityFlag; // true: "private", false: "public"
    bool isBucketTemplate = false;
};

namespace ObjectCreatePlan {

inline constexpr const char *kDefaultName = "New Bucket";

// The pending object of a new screen: "New Bucket", private, feedback on,
// the default view type, an empty Extension.
ObjectModelPtr pendingObject();
// An empty object as the arguments and the account's switches make it.
void fillEmpty(ObjectModel &pending, const ObjectCreateArgs &args, const AccountFunctions &functions);
// The template's content, then the arguments and the switches.
void fillFromTemplate(ObjectModel &pending, const ObjectModel &templ, const ObjectCreateArgs &args,
                      const AccountFunctions &functions);
// "BUCKET_TEMPLATE" for a bucket template, else empty (sent as null).
QString createObjectType(const ObjectCreateArgs &args);
// The templates whose display name or description holds `text` (any case)
// and whose tag is among `tags` (when any), in sort order.
QList<ObjectModelPtr> filterTemplates(const QList<ObjectModelPtr> &all, const QString &text, const QStringList &tags);

} // namespace ObjectCreatePlan

class ObjectCreateScreen : public FramedScreen {
    Q_OBJECT
public:
    static constexpr int kFilterDebounceMs = 1;
    static constexpr int kEmptyBoxHeight = 200;

    explicit ObjectCreateScreen(ObjectCreateArgs args, QWidget *parent = nullptr);
    ~ObjectCreateScreen() override;

    const ObjectCreateArgs &args() const { return m_args; }
    const ObjectModelPtr &pending() const { return m_pending; }
    bool isCreating() const { return m_creating; }
    bool isLoadingTemplates() const { return m_loadingTemplates; }
    bool offersTemplates() const { return m_choosing; }
    const QList<ObjectModelPtr> &allTemplates() const { return m_all; }
    const QList<ObjectModelPtr> &shownTemplates() const { return m_shown; }
    const ObjectModelPtr &selectedTemplate() const { return m_selected; }
    void selectTemplate(const ObjectModelPtr &templ);

    // The screen as a dialog that only its own bar closes; the created
    // object, none when the user went back. The edit screen follows a creation.
    static QCoro::Task<ObjectModelPtr> createInDialog(QWidget *context, ObjectCreateArgs args);

    QToolButton *doneButton() const { return m_done.data(); }
    QToolButton *createEmptyButton() const { return m_createEmpty; }
    FilterField *filterField() const { return m_filter; }
    ListViewObject *templateList() const { return m_list; }
    QLabel *noDataLabel() const { return m_noData; }
    RefreshLoading *refreshLoading() const { return m_refresh; }

    QCoro::Task<> onCreateEmptyBucket();
    QCoro::Task<> onDonePressed();

Q_SIGNALS:
    // The created object, before the screen leaves.
    void created(const kx::ObjectModelPtr &object);
    // The templates were read (the list shows them).
    void templatesLoaded();

private:
    QCoro::Task<> initial();
    QCoro::Task<> create(std::optional<QString> templateObjectID);
    void filterBucketTemplates(std::optional<QStringList> tags, std::optional<QString> text);
    void showTemplates();
    void setCreating(bool creating);
    void leave(const ObjectModelPtr &object);
    // Its own bar with the title and the check action, over the body.
    void showInDialog();

    ObjectCreateArgs m_args;
    ObjectModelPtr m_pending;
    QList<ObjectModelPtr> m_all;
    QList<ObjectModelPtr> m_shown;
    ObjectModelPtr m_selected;
    QString m_filterText;
    QStringList m_filterTags;
    bool m_creating = false;
    bool m_loadingTemplates = false;
    bool m_choosing = false;
    bool m_inDialog = false;
    DebounceTimer *m_debounce;
    RefreshLoading *m_refresh = nullptr;
    QPointer<QToolButton> m_done;
    QWidget *m_dialogBar = nullptr;
    QToolButton *m_createEmpty = nullptr;
    FilterField *m_filter = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_spinnerBox = nullptr;
    QLabel *m_noData = nullptr;
    NamedObjectRows *m_rows = nullptr;
    ListViewObject *m_list = nullptr;
};

} // namespace kx
