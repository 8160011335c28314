/*
 * Passes the edit of a message on to the app's sheets through one replaceable instance. The
 * default implementation turns the chooser's record into a plain list of objects; the fake opens
 * nothing, notes its arguments and returns a preset list. Callers fetch instance() at each use,
 * because setInstance() and reset() can replace the object behind it.
 */
#include "blocs/chat/message_edit_screens.h"

#include "blocs/object/share_destination_data.h"
#include "helpers/utils.h"
#include "platform/view_sheets.h"
#include "registry.h"

namespace kx {
namespace {

std::shared_ptr<MessageEditScreens> &current()
{
    static std::shared_ptr<MessageEditScreens> screens;
    return screens;
}

} // namespace

MessageEditScreens::~MessageEditScreens() = default;

// Made at first use, and again after reset() or setInstance(nullptr). The reference is good only
// while that object stays in place.
MessageEditScreens &MessageEditScreens::instance()
{
    auto &s = current();
    if (!s) s = std::make_shared<MessageEditScreens>();
    return *s;
}

void MessageEditScreens::setInstance(std::shared_ptr<MessageEditScreens> screens) { current() = std::move(screens); }
void MessageEditScreens::reset() { current().reset(); }

QCoro::Task<std::vector<std::shared_ptr<ObjectModel>>>
MessageEditScreens::chooseObjects(QWidget *context, QString title, QStringList preselected)
{
    ShareChooserOptions options = shareChooserOptions(ShareOpener::EditorContact, nullptr, {}, preselected);
    options.title = title;
    auto record = co_await Registry::instance().sheets().chooseDestinations(context, std::move(options));
    std::vector<std::shared_ptr<ObjectModel>> chosen;
    // No record leaves the list empty, which ChatBloc::editMessage() takes as nothing to send.
    if (record)
        for (const auto &o : record->selectedObjects()) chosen.push_back(o);
    co_return chosen;
}

QCoro::Task<> MessageEditScreens::editMessage(QWidget *context, std::shared_ptr<MessageModel> message)
{
    co_await Registry::instance().sheets().editMessage(context, std::move(message));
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
