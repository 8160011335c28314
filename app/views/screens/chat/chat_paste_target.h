#pragma once
// Pastes into a conversation, where its controller may send: the copied
// message or object goes out as a new message. A paste made on another
// route ends in the warning "Unable paste in here"; one made while another
// conversation is the open one ends silently.
#include "views/widgets/copy_paste/dialog_copy_paste.h"

#include <QPointer>

namespace kx {

class ChatBloc;

class ChatPasteTarget : public PasteTarget {
public:
    ChatPasteTarget(ChatBloc *bloc, QWidget *screen);
    QCoro::Task<> pasted(PasteController &controller) override;

private:
    // The name of the route showing the screen; "" outside a navigator.
    QString routeName() const;

    QPointer<ChatBloc> m_bloc;
    QPointer<QWidget> m_screen;
};

} // namespace kx
