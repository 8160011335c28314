#pragma once
// A hosted row's widget that can show another message of its kind in place
// of being made again: the chat list keeps a few of those it lets go. Only
// for widgets that send nothing and take no typed text.
#include "models/message_model.h"

namespace kx {

class ReusableRow {
public:
    virtual ~ReusableRow() = default;
    // Shows `message` as a widget made for it would, keeping nothing of what
    // it showed before; false when it cannot (another face of the kind).
    // May throw as making the widget would.
    virtual bool reuseFor(const MessageModel &message) = 0;
};

} // namespace kx
