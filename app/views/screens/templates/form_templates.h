#pragma once
// The "Forms" tab of the templates screen: the form messages the user keeps
// in the conversation with the form-template user, newest first, as slide
// rows (edit, share, copy; delete).
#include "models/message_model.h"
#include "views/screen.h"

#include <QList>
#include <memory>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace kx {

class ChatBloc;
class DebounceTimer;
class SlideMe;

// The shown name of a form template: its "FormName", else its Body.
QString formTemplateName(const MessageModel &message);
// The templates to show of `messages` (newest first): no conversation
// notices, and with a filter only names that hold it, case ignored.
QList<MessageModelPtr> formTemplateRows(const std::vector<MessageModelPtr> &messages, const QString &filter);

class FormTemplates : public Screen {
    Q_OBJECT
public:
    static constexpr const char *kCreateRoute = "create_form_template";
    explicit FormTemplates(QWidget *parent = nullptr);
    ~FormTemplates() override;

    void filter(const QString &text);
    const QString &filterText() const { return m_filter; }
    const QList<MessageModelPtr> &messages() const { return m_messages; }
    QList<SlideMe *> rows() const { return m_rows; }
    ChatBloc *chat() const { return m_chat.get(); }
    // Pull to refresh.
    void refresh();
    // The row actions.
    QCoro::Task<> deleteTemplate(MessageModelPtr message);
    void copyTemplate(const MessageModelPtr &message);
    // A tap: the fill-in page of the template.
    void openTemplate(const MessageModelPtr &message);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> start();
    void rebuild();
    QWidget *row(const MessageModelPtr &message);

    std::unique_ptr<ChatBloc> m_chat;
    DebounceTimer *m_debounce;
    QScrollArea *m_scroll;
    QWidget *m_listBox;
    QVBoxLayout *m_list;
    QLabel *m_empty;
    QList<MessageModelPtr> m_messages;
    QList<SlideMe *> m_rows;
    QString m_filter;
    bool m_loading = false;
};

} // namespace kx
