#pragma once
// Forms in chats: a form message drawn as a fillable form whose answer goes
// back over the socket, and a submitted answer drawn with who answered,
// about which object, and the answer itself.
#include "models/message_model.h"
#include "platform/json_fwd.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;

namespace kx {

class FormContainerView;
class ObjectModel;
struct RendererRequest;

namespace FormMessage {

// The item an answer is about: "ProfileItemID", else "SectionItemID", else
// "ObjectID"; "" when none.
QString itemIdOf(const Json &raw);
// The bold text of a multiple-choice answer: the "FormValue" entries' texts
// joined with ", " when it is a list, else the Body.
QString multiChoiceText(const Json &raw, const QString &body);

} // namespace FormMessage

// A form message as a form to fill in, one per message identity (MessageID
// and UnixTime): an edited form starts empty, and one drawn again keeps what
// was filled in.
class MessageFormContainer : public QWidget {
    Q_OBJECT
public:
    using Submit = std::function<void(const Json &answer)>;
    MessageFormContainer(MessageModelPtr message, Submit submit, QWidget *parent = nullptr);
    FormContainerView *form() const { return m_form; }
    QString identityKey() const { return m_identity; }

    // What the chat does with an answer map: an empty one is dropped, any
    // other is completed and sent as an answer to `formMessageId`.
    static void sendAnswer(const Json &answer, const QString &formMessageId);

private:
    FormContainerView *m_form = nullptr;
    QString m_identity;
};

// The answered fields of a whole-form answer, one line each.
class MessageFormContainerReply : public QWidget {
    Q_OBJECT
public:
    MessageFormContainerReply(MessageModelPtr message, QWidget *parent = nullptr);
    // The fields drawn, in order (tests, screenshots).
    int lineCount() const { return m_lines; }

private:
    int m_lines = 0;
};

// A submitted answer: the submitter's avatar and name, the item's row, the
// answer by its "FormTypeID" and the form's reference.
class MessageFormSubmitter : public QWidget {
    Q_OBJECT
public:
    MessageFormSubmitter(const RendererRequest &request, QWidget *parent = nullptr);

    const std::shared_ptr<ObjectModel> &submitter() const { return m_submitter; }
    const std::shared_ptr<ObjectModel> &item() const { return m_item; }
    QString itemId() const { return m_itemId; }
    QLabel *nameLabel() const { return m_name; }
    QWidget *content() const { return m_content; }
    // Both lookups done (loaded or failed).
    bool isResolved() const { return m_pending == 0; }
    // How much narrower than its window the block stays.
    static constexpr int kWindowMargin = 10;

Q_SIGNALS:
    void resolved();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Holds the block to its window's width less the margin, following the
    // window it is in.
    void fitToWindow();
    void load(const QString &id, bool forSubmitter);
    void drawHeader();
    void drawItem();

    MessageModelPtr m_message;
    std::shared_ptr<ObjectModel> m_submitter;
    std::shared_ptr<ObjectModel> m_item;
    QString m_itemId;
    int m_pending = 0;
    QWidget *m_avatarSlot = nullptr;
    QLabel *m_name = nullptr;
    QWidget *m_itemSlot = nullptr;
    QWidget *m_content = nullptr;
    bool m_hasBlock = false;
    QPointer<QWidget> m_window;
};

// The widget of the form seam: a submitted answer, else the form.
QWidget *formFamilyMessage(const RendererRequest &request, QWidget *parent);

} // namespace kx
