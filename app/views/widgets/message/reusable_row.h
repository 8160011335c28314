#pragma once
// A hosted row's widget that can show another message of its kind in place
// of being made again: the chat list keeps a few of those it lets go. Never
// for widgets holding what the reader has not sent yet (ticks, typed text).
#include "models/message_model.h"

namespace kx {

class MessageAnswers;

class ReusableRow {
public:
    virtual ~ReusableRow() = default;
    // Shows `message` as a widget made for it would, keeping nothing of what
    // it showed before; false when it cannot (another face of the kind).
    // May throw as making the widget would.
    virtual bool reuseFor(const MessageModel &) { return false; }
    // The same for a widget that answers: what it sends from now on goes
    // through `answers` (none: nothing is sent).
    virtual bool reuseAnswering(const MessageModelPtr &message, const MessageAnswers *) { return reuseFor(*message); }
    // Not to be kept or reused while it holds something of the row it shows:
    // a dialog it opened still out, the reader's input not sent yet.
    virtual bool isBusy() const { return false; }
};

} // namespace kx
