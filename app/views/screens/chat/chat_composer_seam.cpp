#include "views/screens/chat/chat_composer_seam.h"

#include "blocs/chat/chat_bloc.h"
#include "config/size_config.h"
#include "locale/kx_localization.h"
#include "spawn.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace kx {
namespace {

// A line and a send button; Enter sends. Empty text sends nothing.
class PlainComposer : public QWidget {
public:
    PlainComposer(ChatBloc &bloc, QWidget *parent)
        : QWidget(parent)
        , m_bloc(&bloc)
        , m_line(new QLineEdit(this))
        , m_send(new QPushButton(this))
    {
        setObjectName(QStringLiteral("kxChatComposer"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(SizeConfig::gapSmall, SizeConfig::gapTiny, SizeConfig::gapSmall, SizeConfig::gapTiny);
        m_line->setObjectName(QStringLiteral("kxChatComposerText"));
        m_line->setMaxLength(kMaxLength);
        m_line->setPlaceholderText(KxLocalization::trans(this, QStringLiteral("Type a message")));
        m_send->setObjectName(QStringLiteral("kxChatComposerSend"));
        m_send->setText(KxLocalization::trans(this, QStringLiteral("Send")));
        row->addWidget(m_line, 1);
        row->addWidget(m_send);
        connect(m_line, &QLineEdit::returnPressed, this, [this] { send(); });
        connect(m_send, &QPushButton::clicked, this, [this] { send(); });
        // One notice when typing starts and one when the line empties.
        connect(m_line, &QLineEdit::textEdited, this, [this](const QString &text) { setTyping(!text.isEmpty()); });
    }

private:
    static constexpr int kMaxLength = 10000;

    void send()
    {
        const QString text = m_line->text();
        if (text.trimmed().isEmpty() || !m_bloc) return;
        m_line->clear();
        setTyping(false);
        spawn(this, m_bloc->sendChatInputMessageText(text));
    }

    void setTyping(bool typing)
    {
        if (typing == m_typing || !m_bloc) return;
        m_typing = typing;
        m_bloc->sendTyping(typing);
    }

    QPointer<ChatBloc> m_bloc;
    bool m_typing = false;
    QLineEdit *m_line;
    QPushButton *m_send;
};

} // namespace

QWidget *createChatComposer(ChatBloc &bloc, QWidget *parent) { return new PlainComposer(bloc, parent); }

} // namespace kx
