#pragma once
// "app_connects": which of the user's accounts an outside application that
// showed its code is connected to, the main account, one of its
// sub-accounts or a new account. The screen names the application's
// registration id, and nothing is sent before a row is chosen. It closes
// after the server's answer.
#include "platform/overlay.h"
#include "views/screen.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <memory>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace kx {

class ObjectModel;

class SelectAppConnects : public Screen {
    Q_OBJECT
public:
    static constexpr const char *kNewAccountId = "new";

    explicit SelectAppConnects(QString registrationId, QWidget *parent = nullptr);
    ~SelectAppConnects() override;

    const QString &registrationId() const { return m_registrationId; }
    bool isLoading() const { return m_loading; }
    // The entries in row order: "Create new account" first, then the accounts.
    const QList<std::shared_ptr<ObjectModel>> &entries() const { return m_entries; }
    std::shared_ptr<ObjectModel> selected() const { return m_selected; }
    QToolButton *checkButton() const { return m_check; }
    // Row `index` of the list (0: "Create new account"); nullptr past the end.
    QWidget *row(int index) const;
    QAbstractButton *radio(int index) const;

    void select(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void retranslate() override;

private:
    QCoro::Task<> loadSubAccounts();
    QCoro::Task<> onPressed();
    void setLoading(bool loading);
    void rebuildRows();
    void updateCheck();
    void closeScreen();

    QString m_registrationId;
    QList<std::shared_ptr<ObjectModel>> m_entries;
    std::shared_ptr<ObjectModel> m_selected;
    bool m_loading = false;
    QLabel *m_title;
    QLabel *m_application;
    QToolButton *m_check;
    QWidget *m_list;
    QVBoxLayout *m_rows;
    QButtonGroup *m_group;
    QList<QWidget *> m_rowWidgets;
    std::unique_ptr<Overlay::LoadingHandle> m_cover;
};

} // namespace kx
