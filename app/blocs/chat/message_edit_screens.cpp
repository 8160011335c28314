#include "blocs/chat/message_edit_screens.h"

#include "helpers/utils.h"

namespace kx {
namespace {

std::shared_ptr<MessageEditScreens> &current()
{
    static std::shared_ptr<MessageEditScreens> screens;
    return screens;
}

} // namespace

MessageEditScreens::~MessageEditScreens() = default;

MessageEditScreens &MessageEditScreens::instance()
{
    auto &s = current();
    if (!s) s = std::make_shared<MessageEditScreens>();
    return *s;
}

void MessageEditScreens::setInstance(std::shared_ptr<MessageEditScreens> screens) { current() = std::move(screens); }
void MessageEditScreens::reset() { current().reset(); }

QCoro::Task<std::vector<std::shared_ptr<ObjectModel>>> MessageEditScreens::chooseObjects(QWidget *, QString,
                                                                                         QStringList)
{
    Utils::logWarning(QStringLiteral("MessageEditScreens: no object chooser in this build"));
    co_return std::vector<std::shared_ptr<ObjectModel>>();
}

QCoro::Task<> MessageEditScreens::editMessage(QWidget *, std::shared_ptr<MessageModel>)
{
    Utils::logWarning(QStringLiteral("MessageEditScreens: no edit screen in this build"));
    co_return;
}

QCoro::Task<std::vector<std::shared_ptr<ObjectModel>>> FakeMessageEditScreens::chooseObjects(QWidget *, QString title,
                                                                                             QStringList ids)
{
    chooserTitle = title;
    preselected = ids;
    // A copy: the member is returned again by the next call.
    std::vector<std::shared_ptr<ObjectModel>> objects = chosen;
    co_return objects;
}

QCoro::Task<> FakeMessageEditScreens::editMessage(QWidget *, std::shared_ptr<MessageModel> message)
{
    edited.push_back(std::move(message));
    co_return;
}

} // namespace kx
