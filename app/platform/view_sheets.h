#pragma once
// The sheets that code below the views opens over the window: the views
// build them (Registry::wire puts them in). Until then nothing opens.
#include "platform/location_picker.h"

#include <QCoroTask>
#include <memory>
#include <optional>

class QWidget;

namespace kx {

class ObjectModel;
class ShareDestinationData;
struct ShareChooserOptions;
class ObjectMapBody;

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
    // The share destination chooser over `context`; the record, or nullptr
    // when the user went back.
    virtual QCoro::Task<std::shared_ptr<ShareDestinationData>> chooseDestinations(QWidget *context,
                                                                                  ShareChooserOptions options);
    // The map body of an object list page; nullptr while the app has none,
    // and the pages then offer no map.
    virtual ObjectMapBody *makeObjectMap(QWidget *parent);
};

} // namespace kx
