#pragma once
// The sheets code below the views opens, as the views build them: the
// full-window avatar, the map pages, the publish settings, the time span
// page, a user's feeds and the object edit page.
#include "platform/view_sheets.h"

namespace kx {

class WidgetSheets final : public ViewSheets {
public:
    void showFullAvatar(QWidget *context, std::shared_ptr<ObjectModel> object) override;
    QCoro::Task<std::optional<PickedLocation>> pickLocation(QWidget *context,
                                                            std::optional<PickedLocation> start) override;
    QCoro::Task<std::optional<PickedLocation>> pickLocationWith(QWidget *context, std::optional<PickedLocation> start,
                                                                LocationPickOptions options) override;
    QCoro::Task<> showLocation(QWidget *context, double latitude, double longitude) override;
    QCoro::Task<> publishSettings(QWidget *context, std::shared_ptr<ObjectModel> bucket,
                                  std::shared_ptr<ObjectModel> templateObject, PublishDone done) override;
    QCoro::Task<> pickAvailableTime(QWidget *context, qint64 startMs, qint64 endMs, bool readOnly,
                                    AvailableTimeDone done) override;
    void openUserMoments(QWidget *context, QString userID) override;
    QCoro::Task<> openObjectEdit(QWidget *context, std::shared_ptr<ObjectModel> object) override;
    QCoro::Task<> editMessage(QWidget *context, std::shared_ptr<MessageModel> message) override;
    QCoro::Task<std::shared_ptr<ShareDestinationData>> chooseDestinations(QWidget *context,
                                                                          ShareChooserOptions options) override;
    ObjectMapBody *makeObjectMap(QWidget *parent) override;
};

} // namespace kx
