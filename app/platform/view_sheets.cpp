/*
 * Gives each sheet a default that opens nothing and finishes at once. Picks come back empty, pages
 * complete right away, and the `done` callbacks are not called. Callers must therefore be ready
 * for an empty pick, a null record or a null map body.
 */
#include "platform/view_sheets.h"

#include "blocs/object/share_destination_data.h"
#include "helpers/utils.h"

namespace kx {

ViewSheets::~ViewSheets() = default;

void ViewSheets::showFullAvatar(QWidget *, std::shared_ptr<ObjectModel>) {}

QCoro::Task<std::optional<PickedLocation>> ViewSheets::pickLocation(QWidget *, std::optional<PickedLocation>)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<PickedLocation>>
ViewSheets::pickLocationWith(QWidget *context, std::optional<PickedLocation> start, LocationPickOptions)
{
    // Goes through the virtual pickLocation(), so a subclass that overrides only the plain picker
    // serves this call as well, without the options.
    co_return co_await pickLocation(context, start);
}

QCoro::Task<> ViewSheets::showLocation(QWidget *, double, double) { co_return; }

QCoro::Task<> ViewSheets::publishSettings(QWidget *, std::shared_ptr<ObjectModel>, std::shared_ptr<ObjectModel>,
                                          PublishDone)
{
    co_return;
}

QCoro::Task<> ViewSheets::pickAvailableTime(QWidget *, qint64, qint64, bool, AvailableTimeDone) { co_return; }

void ViewSheets::openUserMoments(QWidget *, QString) {}

QCoro::Task<> ViewSheets::openObjectEdit(QWidget *, std::shared_ptr<ObjectModel>) { co_return; }

QCoro::Task<> ViewSheets::editMessage(QWidget *, std::shared_ptr<MessageModel>)
{
    // Logged because the caller sees the same completion as after a closed edit screen.
    Utils::logWarning(QStringLiteral("MessageEditScreens: no edit screen in this build"));
    co_return;
}

QCoro::Task<std::shared_ptr<ShareDestinationData>> ViewSheets::chooseDestinations(QWidget *, ShareChooserOptions)
{
    Utils::logWarning(QStringLiteral("Share destination chooser not available yet"));
    co_return std::shared_ptr<ShareDestinationData>();
}

ObjectMapBody *ViewSheets::makeObjectMap(QWidget *) { return nullptr; }

} // namespace kx
