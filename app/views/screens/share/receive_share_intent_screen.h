#pragma once
// "Share": where a text or files shared from another application go. The
// user ticks contacts, user groups, group chats and channels (each gets its
// own chat message), or publishes the share as a new bucket to the feed or
// the profile. The lists are loaded once when the screen starts.
#include "blocs/share/receive_share_destination_data.h"
#include "platform/icon_font.h"
#include "platform/overlay.h"
#include "views/framed_screen.h"

#include <QCoroTask>
#include <QList>
#include <memory>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace kx {

class CollapsingHeader;
class FilterField;
class ListViewObject;
class ObjectListModel;

class ReceiveShareIntentScreen : public FramedScreen {
    Q_OBJECT
public:
    // Exactly one of the two is used: the text when it is not empty.
    ReceiveShareIntentScreen(QString sharedText, QStringList sharedFiles, QWidget *parent = nullptr);
    ~ReceiveShareIntentScreen() override;

    const QString &sharedText() const { return m_text; }
    const QStringList &sharedFiles() const { return m_files; }
    ReceiveShareDestinationData &data() { return *m_data; }
    bool isLoading() const { return m_busy > 0; }
    bool isLoaded() const { return m_loaded; }
    const ReceiveShareLists &shownLists() const { return m_shown; }
    int totalCount() const { return m_total; }
    const QList<ReceiveShareTab> &tabs() const { return m_tabs; }

    QToolButton *checkButton() const { return m_check; }
    QPushButton *publishFeedRow() const { return m_feed; }
    QPushButton *publishProfileRow() const { return m_profile; }
    FilterField *filterField() const { return m_filter; }
    QTabBar *tabBar() const { return m_tabBar; }
    QLabel *emptyLabel() const { return m_empty; }
    QWidget *previewStrip() const { return m_preview; }
    // The header over the tabs, folding away as a list scrolls down.
    CollapsingHeader *header() const { return m_fold; }
    ListViewObject *list(int tab) const { return m_lists.value(tab); }

    // The check action.
    QCoro::Task<> handleShare();
    // A publish row: the publish settings, then the publish when confirmed.
    QCoro::Task<> handleSharePublish(bool toMoment);
    // The publish settings' confirmation.
    QCoro::Task<> processSharePublish(ObjectModelPtr bucket, ObjectModelPtr templateObject);
    void filterSearchResults(const QString &text, const QStringList &tags);

Q_SIGNALS:
    void loaded();

protected:
    void applyTheme() override;

private:
    QCoro::Task<> initState();
    // Uploads every file at once; sends when at least one arrived. A null
    // `deliveryOption` sends to each destination, else one publish message.
    // False when nothing was uploaded.
    QCoro::Task<bool> uploadFiles(Json deliveryOption);
    void navigateToNextScreen();
    void showLoading();
    void stopLoading();
    QWidget *buildPreview();
    QPushButton *publishRow(const char *name, const QString &text, const IconData &icon);
    void buildLists();
    void refreshLists();
    QWidget *selectControl(const ObjectModelPtr &object);
    void syncSelection();

    QString m_text;
    QStringList m_files;
    std::unique_ptr<ReceiveShareDestinationData> m_data;
    ReceiveShareLists m_full;
    ReceiveShareLists m_shown;
    QList<ReceiveShareTab> m_tabs;
    int m_total = 0;
    QString m_filterText;
    QStringList m_filterTags;
    int m_busy = 0;
    bool m_loaded = false;
    bool m_publishConfirmed = false;
    std::unique_ptr<Overlay::LoadingHandle> m_cover;

    QToolButton *m_check;
    CollapsingHeader *m_fold = nullptr;
    QWidget *m_header = nullptr;
    QWidget *m_preview = nullptr;
    QPushButton *m_feed = nullptr;
    QPushButton *m_profile = nullptr;
    FilterField *m_filter = nullptr;
    QTabBar *m_tabBar = nullptr;
    QStackedWidget *m_body = nullptr;
    QStackedWidget *m_pages = nullptr;
    QLabel *m_empty = nullptr;
    QList<ListViewObject *> m_lists;
    QList<ObjectListModel *> m_models;
    QList<IconData> m_tabIcons;
};

} // namespace kx
