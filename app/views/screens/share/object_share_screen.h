#pragma once
// The one chooser of destinations: contacts, user groups, group chats,
// channels and templates, filtered by name and tags, one or several chosen,
// with the shared object's QR code and publish rows in a header when asked.
// It sends nothing; the opener acts on the record it hands back.
#include "views/screen.h"
#include "blocs/object/share_destination_data.h"
#include "platform/icon_font.h"

#include <QCoroTask>
#include <QList>
#include <memory>

class QAbstractButton;
class QLabel;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace kx {

class FilterField;
class ListViewObject;
class ObjectListModel;

class ObjectShareScreen : public Screen {
    Q_OBJECT
public:
    ObjectShareScreen(ShareChooserOptions options, std::shared_ptr<ShareDestinationData> data,
                      QWidget *parent = nullptr);
    ~ObjectShareScreen() override;

    // Opens the chooser over `context`'s window as a dialog a tap outside
    // does not close; the record, or nullptr when the user went back.
    static QCoro::Task<std::shared_ptr<ShareDestinationData>> choose(QWidget *context, ShareChooserOptions options);

    const std::shared_ptr<ShareDestinationData> &data() const { return m_data; }
    bool isLoading() const { return m_loading; }
    const QList<ShareKindTab> &kindTabs() const { return m_tabs; }
    const ShareLists &shownLists() const { return m_shown; }
    const ShareHeaderPlan &headerPlan() const { return m_header; }
    QTabBar *tabBar() const { return m_tabBar; }
    // The list of tab `index` (0 without a tab bar).
    ListViewObject *list(int index) const { return m_lists.value(index); }
    ListViewObject *currentList() const;

    // The check action: the role sheet first when asked, then closes with the record.
    QCoro::Task<> confirm();
    void back(); // closes with nothing
    QSize sizeHint() const override;

Q_SIGNALS:
    void loaded();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void applyTheme() override;

private:
    QCoro::Task<> load();
    void buildHeader();
    void buildLists();
    void applyFilter();
    void syncSelection();
    QWidget *selectControl(const ObjectModelPtr &object);
    void finish(bool withRecord);

    ShareChooserOptions m_options;
    std::shared_ptr<ShareDestinationData> m_data;
    ShareLists m_full;
    ShareLists m_shown;
    QList<ShareKindTab> m_tabs;
    ShareHeaderPlan m_header;
    QString m_text;
    QStringList m_tags;
    bool m_loading = true;
    bool m_finished = false;

    QWidget *m_headerBox = nullptr;
    FilterField *m_filter = nullptr;
    QTabBar *m_tabBar = nullptr;
    QStackedWidget *m_pages = nullptr;
    QStackedWidget *m_body = nullptr;
    QLabel *m_empty = nullptr;
    QLabel *m_loadingLabel = nullptr;
    QList<ListViewObject *> m_lists;
    QList<ObjectListModel *> m_models;
    QList<IconData> m_tabIcons; // per tab; a null icon for none
};

} // namespace kx
