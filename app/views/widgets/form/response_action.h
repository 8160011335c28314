#pragma once
// The response action editor: the post-to-conversation actions of a form, a
// field, an option or a tile, each a card with its template conversation and
// its receiver; and the one-line conversation row those cards show.
#include "models/form/response_action_data.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace kx {

class IconView;

// A conversation's avatar and title on one line; a tap opens its chat.
class ConversationItemSimple : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAvatarSize = 20;
    explicit ConversationItemSimple(const QString &conversationId, QWidget *parent = nullptr);
    QString conversationId() const { return m_id; }
    QString titleText() const;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_id;
    QLabel *m_title;
};

class ResponseAction : public QWidget {
    Q_OBJECT
public:
    // `data`: the list to edit in place (kept by the caller, outliving the
    // editor); nullptr: the editor keeps a list of its own and reports it.
    ResponseAction(ResponseActionData *data, bool openInForeground, bool showOpenOption, QWidget *parent = nullptr);
    ~ResponseAction() override;

    // The holder's input changed: another list (nullptr: a new empty one).
    void setData(ResponseActionData *data);
    const ResponseActionData &data() const { return *m_data; }
    bool openInForeground() const { return m_open; }

    // The add icon: templates chosen in the share chooser become actions.
    QCoro::Task<> addTemplates();
    // The receiver of card `index` (post-to-conversation actions in order).
    QCoro::Task<> chooseReceiver(int index);
    void removeCard(int index);
    void toggleOpenInForeground();

    QWidget *openRow() const { return m_openRow; }
    QToolButton *addButton() const { return m_add; }
    int cardCount() const { return int(m_cards.size()); }
    QWidget *card(int index) const { return m_cards.value(index); }

Q_SIGNALS:
    void changed(const ResponseActionData &data, bool openInForeground);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void redraw();
    void report();
    // The post-to-conversation action shown by card `index`, or nullptr.
    const ResponseActionTypeData *actionOfCard(int index) const;

    ResponseActionData *m_data;
    ResponseActionData m_own;
    bool m_open;
    bool m_showOpen;
    QWidget *m_openRow = nullptr;
    IconView *m_openCheck = nullptr;
    QToolButton *m_add;
    QVBoxLayout *m_cardsBox;
    QList<QWidget *> m_cards;
};

} // namespace kx
