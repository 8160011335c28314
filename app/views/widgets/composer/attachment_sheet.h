#pragma once
// The sheet of everything that can be added to a conversation besides typed
// text ("Content and tools"): the entries the account's switches allow and
// the conversation's quick actions. It sends nothing: open() gives back what
// was chosen as a ChatInputType with its data, or none.
#include "blocs/chat/chat_bloc.h"
#include "platform/icon_font.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace kx {

class AccountFunctions;

enum class SheetEntry {
    Photos,
    Files,
    Contact,
    Location,
    Form,
    WebView,
    Channel,
    Appointment,
    Calendar,
    Bucket,
    MessageTemplate,
    Video,
};

struct SheetEntryInfo {
    QString label; // untranslated
    IconData icon;
};
const SheetEntryInfo &sheetEntryInfo(SheetEntry entry);

// The entries offered, in the sheet's order: Photos, Files and Contact
// always, the rest by their switch; Video on phones only.
std::vector<SheetEntry> sheetEntries(const AccountFunctions &functions, bool phone);
// The quick actions offered: location ones only with ShareLocation, form
// ones only with Form.
QList<ActionMessage> sheetQuickActions(const QList<ActionMessage> &actions, const AccountFunctions &functions);

struct AttachmentSelection {
    ChatInputType type = ChatInputType::Text;
    ChatInputData data;
};

// One row of the sheet: a round icon (or image), a title and an optional subtitle.
class SheetRow : public QAbstractButton {
    Q_OBJECT
public:
    SheetRow(QWidget *leading, const QString &title, const QString &subtitle, QWidget *parent = nullptr);
    QString title() const;
    QString subtitle() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QLabel *m_title;
    QLabel *m_subtitle;
};

class AttachmentSheet : public QWidget {
    Q_OBJECT
public:
    using OnException = std::function<void(const QString &)>;

    // What was chosen in the sheet; a picked list or a quick action is
    // complete, any other entry still runs its chooser after the sheet closed.
    struct Outcome {
        std::optional<AttachmentSelection> selection;
        std::optional<SheetEntry> entry;
    };

    AttachmentSheet(std::optional<QString> conversationID, std::shared_ptr<Outcome> outcome, OnException onException,
                    QWidget *parent = nullptr);

    // Shows the sheet at the bottom of `context`'s window (75 % of its
    // height) and completes with the selection; none when cancelled or when
    // the chooser gave nothing.
    static QCoro::Task<std::optional<AttachmentSelection>> open(QWidget *context, std::optional<QString> conversationID,
                                                                OnException onException);

    // The open sheet over `context`'s window, or nullptr.
    static AttachmentSheet *current(QWidget *context);

    QList<SheetRow *> rows() const;
    SheetRow *row(const QString &title) const;
    bool isLoading() const { return m_loading; }
    // The quick actions shown; they arrive after the sheet was built.
    int quickActionCount() const { return int(m_actions.size()); }
    QAbstractButton *closeButton() const { return m_close; }

    static constexpr double kHeightFactor = 0.75;

private:
    void addEntryRows();
    void buildQuickActions();
    void choose(SheetEntry entry);
    QCoro::Task<> pick(SheetEntry entry);
    QCoro::Task<> loadQuickActions(QString conversationID);

    std::optional<QString> m_conversationID;
    std::shared_ptr<Outcome> m_outcome;
    OnException m_onException;
    std::shared_ptr<ConversationModel> m_conversation;
    QList<ActionMessage> m_actions;
    bool m_loading = false;
    bool m_picking = false;
    QAbstractButton *m_close = nullptr;
    QVBoxLayout *m_list = nullptr;
    QWidget *m_actionsBox = nullptr;
};

// Opens the editor or chooser of an entry after the sheet closed; none when
// the user left it. Photos, Files and Video are picked in the sheet itself.
QCoro::Task<std::optional<AttachmentSelection>> runSheetEntry(QWidget *context, SheetEntry entry,
                                                              std::optional<QString> conversationID);

} // namespace kx
