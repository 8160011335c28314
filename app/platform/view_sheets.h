#pragma once
// The sheets that code below the views opens over the window: the views
// build them (Registry::wire puts them in). Until then nothing opens.
#include "platform/location_picker.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace kx {

class ObjectModel;
class MessageModel;
class ShareDestinationData;
struct ShareChooserOptions;
class ObjectMapBody;

// The publish settings page, the edited bucket and the template chosen there.
using PublishDone =
    std::function<QCoro::Task<>(QWidget *page, std::shared_ptr<ObjectModel>, std::shared_ptr<ObjectModel>)>;
// The time span submitted: start and end in ms since the epoch, none when switched off.
using AvailableTimeDone = std::function<QCoro::Task<>(std::optional<qint64>, std::optional<qint64>)>;

class ViewSheets {
public:
    virtual ~ViewSheets();
    // An object's avatar loaded at full size over the whole window, over
    // `context` (else the app's current page).
    virtual void showFullAvatar(QWidget *context, std::shared_ptr<ObjectModel> object);
    // The map picker over `context` as a dialog, with its search box, at
    // `start` when given; none when nothing was picked.
    virtual QCoro::Task<std::optional<PickedLocation>> pickLocation(QWidget *context,
                                                                    std::optional<PickedLocation> start);
    // The picker with `options` (title, location switch and whether it starts off).
    virtual QCoro::Task<std::optional<PickedLocation>>
    pickLocationWith(QWidget *context, std::optional<PickedLocation> start, LocationPickOptions options);
    // A place on the read-only map page in a dialog; completes when it closes.
    virtual QCoro::Task<> showLocation(QWidget *context, double latitude, double longitude);
    // The publish settings page of `bucket` in a dialog a tap outside does not
    // close; its check action awaits `done`. Completes when it closes.
    virtual QCoro::Task<> publishSettings(QWidget *context, std::shared_ptr<ObjectModel> bucket,
                                          std::shared_ptr<ObjectModel> templateObject, PublishDone done);
    // The time span page (route "search_category"); its submit awaits `done`,
    // then it closes. Completes when it closed.
    virtual QCoro::Task<> pickAvailableTime(QWidget *context, qint64 startMs, qint64 endMs, bool readOnly,
                                            AvailableTimeDone done);
    // The feeds page of a user.
    virtual void openUserMoments(QWidget *context, QString userID);
    // The object edit page of an object; completes when it closes.
    virtual QCoro::Task<> openObjectEdit(QWidget *context, std::shared_ptr<ObjectModel> object);
    // The edit screen of a sent message in a dialog a tap outside does not
    // close; completes when it closes (the screen sends the edit itself).
    virtual QCoro::Task<> editMessage(QWidget *context, std::shared_ptr<MessageModel> message);
    // The share destination chooser over `context`; the record, or nullptr
    // when the user went back.
    virtual QCoro::Task<std::shared_ptr<ShareDestinationData>> chooseDestinations(QWidget *context,
                                                                                  ShareChooserOptions options);
    // The map body of an object list page; nullptr while the app has none,
    // and the pages then offer no map.
    virtual ObjectMapBody *makeObjectMap(QWidget *parent);
};

} // namespace kx
