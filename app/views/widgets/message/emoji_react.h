#pragma once
// Emoji reactions of chat messages: the chips under a bubble (painted by the
// row delegate from `ReactorsLayout`), the bar of reaction emojis a tap on
// the reaction icon opens, the list of who reacted with one emoji, and the
// "Customize Reactions" page that edits the user's own set.
#include <QFont>
#include <QRect>
#include <QStringList>
#include <QWidget>
#include <vector>

class QPainter;
class QLabel;
class QGridLayout;

namespace kx {

class MessageModel;
class OverlayContainer;

// The font emojis are drawn with: the colour emoji font where it is installed.
QFont emojiFont(int pixelSize);

namespace EmojiReactors {

struct Chip {
    QString emoji;
    bool own = false; // the signed-in user is among its reactors
    bool operator==(const Chip &) const = default;
};

// The chips of `message` for the user `userId`, in the order of "React".
std::vector<Chip> chipsOf(const MessageModel &message, const QString &userId);
// Reactions over every entry of "React", the unshown ones included.
int total(const MessageModel &message);
// The user ids under `emoji`.
QStringList reactorsOf(const MessageModel &message, const QString &emoji);

// Where the chips of a row stand: a box whose chips flow in wrapping lines,
// the total last.
struct Layout {
    QRect box;
    std::vector<QRect> chips;
    QRect total;
    bool isEmpty() const { return box.isNull(); }
};
Layout layout(const std::vector<Chip> &chips, int total, const QPoint &topLeft, int maxWidth);
void paint(QPainter &p, const Layout &layout, const std::vector<Chip> &chips, int total);

} // namespace EmojiReactors

// The user's reaction set (preference "reactions") and the page that edits it.
class EmojiSetting : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxEmojis = 20;
    static constexpr int kColumns = 7;
    static constexpr const char *kPreferenceKey = "reactions";

    static QStringList defaultEmojis();
    // The stored set when present and not empty, else the default set.
    static QStringList getEmojis();
    // `set` with `emoji` appended, unless it holds it already or is full.
    static bool add(QStringList &set, const QString &emoji);

    explicit EmojiSetting(QWidget *parent = nullptr);

    const QStringList &emojis() const { return m_set; }
    int category() const { return m_category; }
    // Where emoji `i` of the set is drawn, in the page's coordinates.
    QRect setRect(int i) const;
    // As the user would: pick in the picker, tap in the grid, the check action.
    void pick(const QString &emoji, int category);
    void removeAt(int index);
    void save();

    // The picker's categories and their emojis.
    static const std::vector<std::pair<QString, QStringList>> &pickerCategories();

private:
    void showSet();
    void showCategory(int category);

    QStringList m_set;
    int m_category = 0;
    static int s_lastCategory;
    QLabel *m_count;
    QGridLayout *m_grid;
    QWidget *m_gridHost;
    QGridLayout *m_picker;
    QWidget *m_pickerHost;
    QList<class QToolButton *> m_tabs;
};

// The pop-over row of reaction emojis over a received message.
class EmojiReactBar : public QWidget {
    Q_OBJECT
public:
    // `available`: the message's own reaction set; empty for the user's set.
    explicit EmojiReactBar(const QStringList &available, QWidget *parent = nullptr);

    static constexpr int kHeight = 90;
    static constexpr int kSettingsOverhang = 20; // the settings button below the box

    const QStringList &emojis() const { return m_emojis; }
    QWidget *settingsButton() const { return m_settings; }
    // Where emoji `i` is drawn, in the bar's coordinates.
    QRect emojiRect(int i) const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void picked(const QString &emoji);
    void settingsRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QStringList m_emojis;
    QWidget *m_box = nullptr;
    QWidget *m_grid = nullptr;
    QWidget *m_settings = nullptr;
};

// The pop-over list of the users who reacted with one emoji.
class EmojiReactorList : public QWidget {
    Q_OBJECT
public:
    EmojiReactorList(const QString &emoji, const QStringList &userIds, QWidget *parent = nullptr);
    // The names shown, one per user.
    QStringList names() const;

    static QString nameOf(const QString &userId, const QWidget *context);

private:
    QList<QLabel *> m_names;
};

} // namespace kx
