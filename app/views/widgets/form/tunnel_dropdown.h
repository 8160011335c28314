#pragma once
// The tunnel chooser: a dropdown of the web resources the server offers as
// live-web addresses. It asks the server once per creation and falls back to
// the last list received since the app started.
#include "platform/json_fwd.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

class QComboBox;

namespace kx {

class DotsIndicator;

struct TunnelUrl {
    QString url;
    QString title;
    std::optional<QString> objectID; // of the resource's object, as the server gives it

    bool operator==(const TunnelUrl &) const = default;
};

namespace TunnelPlan {
// The map elements of a web sources list (others skipped); absent Url or
// Title read as the text "null". An element whose resource object id is
// present but not text is skipped too.
QList<TunnelUrl> entriesFrom(const Json &list);
// The entry shown for `selection`: the first with its Url; else, only when
// the selection has a Title, the first with that Title; -1 for none (an
// empty Title never matches an untitled entry of another address).
int shownIndex(const QList<TunnelUrl> &entries, const TunnelUrl &selection);
} // namespace TunnelPlan

class TunnelDropdown : public QWidget {
    Q_OBJECT
public:
    TunnelDropdown(const QString &address, const QString &label, QWidget *parent = nullptr);
    ~TunnelDropdown() override;

    bool isLoading() const { return m_loading; }
    const QList<TunnelUrl> &entries() const { return m_entries; }
    const TunnelUrl &selection() const { return m_selection; }
    QComboBox *combo() const { return m_combo; }
    // Another address from the holder: it becomes the selection with an
    // empty Title; the list is not asked for again.
    void setAddress(const QString &address);

Q_SIGNALS:
    void changed(const QString &url, const QString &title, const QString &objectId);
    void loaded();

private:
    QCoro::Task<> load();
    void redraw();
    void chosen(int index);

    bool m_loading = true;
    QList<TunnelUrl> m_entries;
    TunnelUrl m_selection;
    QString m_label;
    DotsIndicator *m_dots;
    QComboBox *m_combo;
    bool m_filling = false;
};

} // namespace kx
