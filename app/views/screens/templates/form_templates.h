#pragma once
// The "Forms" tab of the templates screen: the form messages the user keeps
// in the conversation with the form-template user, newest first, as slide
// rows (edit, share, copy; delete).
#include "models/message_model.h"
#include "views/screen.h"

#include <QList>
#include <memory>

class QLabel;
class QPropertyAnimation;
class QScrollArea;
class QVBoxLayout;

namespace kx {

class ChatBloc;
class DebounceTimer;
class RefreshLoading;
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
    RefreshLoading *refreshLoading() const { return m_refresh; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // The one-second scroll to the list's end (the oldest templates) once it is first shown.
    QPropertyAnimation *scrollToEndAnimation() const { return m_toEnd; }
    // The row actions.
    QCoro::Task<> shareTemplate(MessageModelPtr message);
    QCoro::Task<> deleteTemplate(MessageModelPtr message);
    void copyTemplate(const MessageModelPtr &message);
    // A tap: the fill-in page of the template.
    void openTemplate(const MessageModelPtr &message);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> start();
    void scrollToEnd();
    void rebuild();
    QWidget *row(const MessageModelPtr &message);

    std::unique_ptr<ChatBloc> m_chat;
    DebounceTimer *m_debounce;
    QScrollArea *m_scroll;
    QWidget *m_listBox;
    QVBoxLayout *m_list;
    QLabel *m_empty;
    RefreshLoading *m_refresh;
    QPropertyAnimation *m_toEnd;
    QList<MessageModelPtr> m_messages;
    QList<SlideMe *> m_rows;
    QString m_filter;
    bool m_loading = false;
    bool m_scrollToEndPending = false;
};

} // namespace kx
