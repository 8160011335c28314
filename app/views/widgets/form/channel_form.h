#pragma once
// The channel message's editor (which channel, what its card shows) and the
// card itself: the channel's avatar, name and last message, kept up to date
// while it is shown.
#include "models/form/channel_data.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace kx {

class ConversationModel;
class KxSwitch;
class ObjectListTile;
class ObjectModel;
class RefreshLoading;

class ChannelForm : public QWidget {
    Q_OBJECT
public:
    // `record` is edited in place; none starts a new record. The channel of
    // `conversationID` (the chat written in) is not offered.
    ChannelForm(std::optional<QString> conversationID, std::shared_ptr<ChannelData> record = nullptr,
                QWidget *parent = nullptr);

    // False, with the toast "Please select a channel", while none is chosen.
    bool validate();
    Json formValue() const; // {"Channel": record}

    const std::shared_ptr<ChannelData> &record() const { return m_record; }
    KxSwitch *flagSwitch(int index) const { return m_switches.at(size_t(index)); }
    QPushButton *createButton() const { return m_create; }
    const std::vector<std::shared_ptr<ObjectModel>> &channels() const { return m_channels; }
    ObjectListTile *channelRow(int index) const { return m_rows.at(size_t(index)); }
    QRadioButton *channelMark(int index) const { return m_marks.at(size_t(index)); }
    bool isLoaded() const { return m_loaded; }
    void choose(const std::shared_ptr<ObjectModel> &channel);
    void addChannel(const std::shared_ptr<ObjectModel> &channel); // appended, not chosen

private:
    void load();
    void createChannel();
    void redrawList();

    QString m_conversationID;
    std::shared_ptr<ChannelData> m_record;
    std::vector<KxSwitch *> m_switches;
    QPushButton *m_create;
    QWidget *m_list;
    QVBoxLayout *m_listLayout;
    std::vector<std::shared_ptr<ObjectModel>> m_channels;
    std::vector<ObjectListTile *> m_rows;
    std::vector<QRadioButton *> m_marks;
    bool m_loaded = false;
};

// The card of a channel message.
class ChannelView : public QWidget {
    Q_OBJECT
public:
    enum class Layout { Nothing, MessageOnly, AvatarAndName, AvatarOnly, NameOnly };

    explicit ChannelView(const ChannelData &record, QWidget *parent = nullptr);
    ~ChannelView() override;

    // Another record: starts again when its JSON text differs.
    void setRecord(const ChannelData &record);

    const ChannelData &record() const { return m_record; }
    const std::shared_ptr<ObjectModel> &channel() const { return m_channel; }
    const std::shared_ptr<ConversationModel> &conversation() const { return m_conversation; }
    bool isLoading() const { return m_loading; }
    bool isWatching() const { return !m_watched.isEmpty(); }
    Layout cardLayout() const { return m_layout; }
    QWidget *lastMessageBox() const { return m_lastMessage; }
    QWidget *tapTarget() const { return m_tapTarget; }
    // How many times the card was drawn (tests).
    int redraws() const { return m_redraws; }

    static Layout layoutFor(bool hasChannel, bool showAvatar, bool showName);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void start();
    void watchIfVisitor();
    void stopWatching();
    void redraw();

    ChannelData m_record;
    QString m_recordText;
    std::shared_ptr<ObjectModel> m_channel;
    std::shared_ptr<ConversationModel> m_conversation;
    bool m_loading = false;
    QString m_watched; // the id this card holds a watch on
    quint64 m_generation = 0;
    Layout m_layout = Layout::Nothing;
    QWidget *m_content = nullptr;
    QWidget *m_lastMessage = nullptr;
    QWidget *m_tapTarget = nullptr;
    RefreshLoading *m_loadingWrap = nullptr;
    bool m_redrawQueued = false;
    int m_redraws = 0;
};

} // namespace kx
