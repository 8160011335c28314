#pragma once
// The list of time zones an appointment's zone is chosen from, as a sheet at
// the bottom of the window: the zones of "assets/db/timezone.json" (each an
// array: [1] the value an appointment stores, [2] the label shown), the zone
// the editor holds marked and scrolled to the top once the list is laid out.
// A row closes the sheet with its entry; Escape or a click beside it closes
// it with none. An asset that cannot be read leaves "Loading..." shown.
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QWidget>
#include <optional>

class QLabel;
class QListView;

namespace kx {

struct TimezoneEntry {
    QString value; // element 1
    QString label; // element 2
    QVariantList whole;
    bool operator==(const TimezoneEntry &) const = default;
};

namespace TimezonePlan {
inline constexpr const char *kAsset = "assets/db/timezone.json";
// The entries of the asset's text; throws KxException when it is not an
// array of arrays whose elements 1 and 2 are texts.
QList<TimezoneEntry> parse(const QString &text);
// The current entry: by label when `stored` is shorter than `fieldText`,
// else by value; -1 without a match.
int currentIndex(const QList<TimezoneEntry> &entries, const QString &stored, const QString &fieldText);
} // namespace TimezonePlan

class TimezonePicker : public QWidget {
    Q_OBJECT
public:
    TimezonePicker(QString stored, QString fieldText, QWidget *parent = nullptr);
    ~TimezonePicker() override;

    // The sheet over `context`'s window; the chosen entry, or none.
    static QCoro::Task<std::optional<TimezoneEntry>> open(QWidget *context, QString stored, QString fieldText);

    const QList<TimezoneEntry> &entries() const { return m_entries; }
    int currentIndex() const { return m_current; }
    QListView *view() const { return m_view; }
    QLabel *loadingLabel() const { return m_loading; }
    bool jumpPending() const { return m_jumpPending; }

Q_SIGNALS:
    void chosen(const kx::TimezoneEntry &entry);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void jumpOnce();

    QList<TimezoneEntry> m_entries;
    int m_current = 0;
    bool m_jumpPending = false;
    QListView *m_view;
    QLabel *m_loading;
};

} // namespace kx
