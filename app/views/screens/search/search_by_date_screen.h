#pragma once
// The "Time span" screen of the search options: a From and a To date picked
// through the system date picker. The check button (or Enter) hands back the
// span from the From day's first moment to the To day's 23:59:59 local time;
// back (or Escape) hands back nothing. The search option is not changed here.
#include "views/screen.h"

#include "platform/json_fwd.h"

#include <QCoroTask>
#include <QDateTime>
#include <memory>
#include <optional>

class QLabel;
class QToolButton;

namespace kx {

class SearchOption;

struct SearchDateTimeMode {
    qint64 startTime = 0; // ms since the epoch
    qint64 endTime = 0;
    bool switchOn = false;

    Json toJson() const; // {"switchOn", "startTime", "endTime"}
    friend bool operator==(const SearchDateTimeMode &, const SearchDateTimeMode &) = default;
};

// The working span of the screen, by calendar days.
class SearchDateSpan {
public:
    // Opened with the option's span; the current moment and tomorrow's
    // first moment where it has none.
    SearchDateSpan(qint64 startMs, qint64 endMs);

    const QDateTime &start() const { return m_start; }
    const QDateTime &end() const { return m_end; }
    void chooseFrom(const QDate &day);
    void chooseTo(const QDate &day);
    SearchDateTimeMode confirmed() const;

private:
    QDateTime m_start;
    QDateTime m_end;
};

class SearchByDateScreen : public Screen {
    Q_OBJECT
public:
    using Result = std::optional<SearchDateTimeMode>;

    explicit SearchByDateScreen(const SearchOption &option, QWidget *parent = nullptr);
    ~SearchByDateScreen() override;

    // As tall as the window lets it be.
    QSize sizeHint() const override;

    // The screen over `context`'s window; completes with its result when it closed.
    static QCoro::Task<Result> open(QWidget *context, const SearchOption &option);

    const SearchDateSpan &span() const { return m_span; }
    QToolButton *backButton() const { return m_back; }
    QToolButton *checkButton() const { return m_check; }
    QWidget *fromRow() const { return m_fromRow; }
    QWidget *toRow() const { return m_toRow; }
    QLabel *fromText() const { return m_fromText; }
    QLabel *toText() const { return m_toText; }

Q_SIGNALS:
    void finished(const kx::SearchByDateScreen::Result &result);

protected:
    void retranslate() override;
    void applyTheme() override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *makeRow(bool from, QLabel *&label, QLabel *&text);
    QCoro::Task<> pickDate(bool from);
    void showSpan();
    void finish(Result result);

    SearchDateSpan m_span;
    std::shared_ptr<Result> m_sink;
    bool m_picking = false;
    bool m_finished = false;
    QToolButton *m_back;
    QToolButton *m_check;
    QLabel *m_title;
    QWidget *m_fromRow;
    QWidget *m_toRow;
    QLabel *m_fromLabel = nullptr;
    QLabel *m_toLabel = nullptr;
    QLabel *m_fromText = nullptr;
    QLabel *m_toText = nullptr;
};

} // namespace kx
