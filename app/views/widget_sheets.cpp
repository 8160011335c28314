/*
 * Builds the dialogs and pages that code below the views asks for through the ViewSheets
 * interface, which keeps that code free of the widget classes. Each method translates its plain
 * arguments into the options or the page of one view and then shows it. The results of pickers are
 * handed back through the awaited task. The publish and time span pages report through callbacks
 * instead, because they stay open while the host is saving.
 */
#include "views/widget_sheets.h"

#include "platform/dialogs.h"
#include "models/object_model.h"
#include "registry.h"
#include "spawn.h"
#include "platform/navigator.h"
#include "config/app_theme.h"
#include "views/screens/objects/moment_page.h"
#include "views/screens/objects/object_map_view.h"
#include "views/screens/placeholder_screen.h"
#include "views/screens/chat/edit_message_screen.h"
#include "views/screens/share/object_publish_setting.h"
#include "views/screens/share/object_share_screen.h"
#include "views/widgets/map/location_view.h"
#include "views/widgets/others/available_time_picker.h"
#include "views/widgets/avatar/full_avatar_sheet.h"
#include "views/widgets/map/location_map_picker.h"

#include <QVBoxLayout>

namespace kx {
namespace {

// A page that takes the whole height the dialog gives it.
class SheetsFullHeightPage : public QWidget {
public:
    // The layout makes the content a child of this page, so the two are destroyed together.
    explicit SheetsFullHeightPage(QWidget *content)
    {
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(content);
    }
    // Asks for far more height than a screen has (1 << 20 is 1048576) while the width stays what
    // the layout wants. That makes the dialog's own limit decide the height, not the content.
    QSize sizeHint() const override { return {QWidget::sizeHint().width(), kSheetsTallest}; }

private:
    static constexpr int kSheetsTallest = 1 << 20; // the dialog keeps it inside the window
};

// The page stays busy while the host saves, then closes.
QCoro::Task<> saveAvailableTime(QPointer<AvailableTimePickerWidget> page, QCoro::Task<> saving)
{
    // The page can be closed while the save is still running, so it is checked through the
    // QPointer before it is told to finish.
    co_await std::move(saving);
    if (page) page->finishSubmit();
}

} // namespace

// Zero insets, square corners and a black background make the dialog look like a page of its own
// instead of a card over the window.
void WidgetSheets::showFullAvatar(QWidget *context, std::shared_ptr<ObjectModel> object)
{
    if (!object) return;
    auto *sheet = new FullAvatarSheet(*object);
    DialogOptions options;
    options.routeName = QStringLiteral("full_avatar");
    options.fullWidth = true;
    options.horizontalInset = 0;
    options.verticalInset = 0;
    options.cornerRadius = 0;
    options.background = Qt::black;
    // The minimum height stretches the sheet over the whole window even when the picture is small.
    // Without a context the registry's current widget supplies the height; with neither, the sheet
    // keeps its natural size.
    if (QWidget *window = context ? context->window() : Registry::instance().context())
        sheet->setMinimumHeight(window->window()->height());
    spawn(context, showDialog(context, sheet, options));
}

QCoro::Task<std::optional<PickedLocation>> WidgetSheets::pickLocation(QWidget *context,
                                                                      std::optional<PickedLocation> start)
{
    LocationPickerOptions options;
    options.showSearch = true;
    // Without a start position the coordinates keep the defaults of LocationPickerOptions, so the
    // picker decides where to begin.
    if (start) {
        options.latitude = start->latitude;
        options.longitude = start->longitude;
    }
    co_return co_await LocationMapPicker::open(context, options);
}

QCoro::Task<std::optional<PickedLocation>>
WidgetSheets::pickLocationWith(QWidget *context, std::optional<PickedLocation> start, LocationPickOptions options)
{
    LocationPickerOptions picker;
    // One flag drives two settings: with currentLocationOnly set, the search is hidden and the map
    // is read-only, so no other place can be chosen. Without it, both are open to the user.
    picker.showSearch = !options.currentLocationOnly;
    picker.readOnly = options.currentLocationOnly;
    picker.title = options.title;
    picker.showSwitch = options.showSwitch;
    picker.initiallyOff = options.switchedOff;
    picker.showDistance = options.showDistance;
    picker.initialDistance = options.initialDistance;
    if (start) {
        picker.latitude = start->latitude;
        picker.longitude = start->longitude;
    }
    // The options live in this coroutine's own frame, so the callback can be moved out once the
    // other fields have been read.
    co_return co_await LocationMapPicker::open(context, picker, std::move(options.distanceChosen));
}

QCoro::Task<> WidgetSheets::showLocation(QWidget *context, double latitude, double longitude)
{
    // LocationView takes the longitude first, the reverse of this method's parameters. Both are
    // doubles, so the compiler would not notice a swap.
    auto *page = new SheetsFullHeightPage(new LocationView(longitude, latitude, true));
    DialogOptions options = DialogOptions::fullWindow(QStringLiteral("/location_view"));
    co_await showDialog(context, page, options);
}

QCoro::Task<> WidgetSheets::publishSettings(QWidget *context, std::shared_ptr<ObjectModel> bucket,
                                            std::shared_ptr<ObjectModel> templateObject, PublishDone done)
{
    auto *page = new ObjectPublishSetting(std::move(bucket), std::move(templateObject));
    // Adapts the page's two-argument handler to PublishDone, which also receives the page. The
    // handler is set before the page is presented, so no submit can come before it.
    page->setDoneHandler([page, done = std::move(done)](ObjectModelPtr object, ObjectModelPtr chosen) {
        return done(page, std::move(object), std::move(chosen));
    });
    co_await ObjectPublishSetting::present(context, page);
}

// Shows the time span page and completes when the dialog closes. A submit does not close it
// directly: the host's task runs first, and the page is told to finish afterwards.
QCoro::Task<> WidgetSheets::pickAvailableTime(QWidget *context, qint64 startMs, qint64 endMs, bool readOnly,
                                              AvailableTimeDone done)
{
    auto *page = new AvailableTimePickerWidget(startMs, endMs, readOnly);
    QObject::connect(page, &AvailableTimePickerWidget::submitRequested, page,
                     [page, done](std::optional<QDateTime> start, std::optional<QDateTime> end) {
                         const auto ms = [](const std::optional<QDateTime> &t) {
                             // A missing end stays empty instead of becoming 0, which would be a
                             // real time, the start of 1970. One second after that start gives
                             // 1000.
                             return t ? std::optional<qint64>(t->toMSecsSinceEpoch()) : std::nullopt;
                         };
                         // The host's callback is called right here, and the task it returns is
                         // awaited in saveAvailableTime. The callback is captured by copy and not
                         // moved from, so a second submit can use it again.
                         spawn(page, saveAvailableTime(page, done(ms(start), ms(end))));
                     });
    QObject::connect(page, &AvailableTimePickerWidget::closeRequested, page, [page] { closeDialog(page); });
    DialogOptions options;
    // A click beside the dialog must not discard the times being edited; the page asks to be
    // closed through closeRequested.
    options.barrierDismissible = false;
    options.routeName = QStringLiteral("search_category");
    co_await showDialog(context, page, options);
}

void WidgetSheets::openUserMoments(QWidget *context, QString userID) { MomentPage::navigateTo(context, userID); }

QCoro::Task<> WidgetSheets::openObjectEdit(QWidget *context, std::shared_ptr<ObjectModel> object)
{
    Navigator *navigator = Registry::instance().navigatorOf(context);
    // With no navigator or no object the task completes at once and nothing is opened.
    if (!navigator || !object) co_return;
    QVariantMap args;
    // The route gets the ID alone, so the edit page has to find the object itself.
    args.insert(QStringLiteral("ObjectID"), object->objectID);
    co_await navigator->pushNamed(QStringLiteral("/object_edit"), args);
}

QCoro::Task<std::shared_ptr<ShareDestinationData>> WidgetSheets::chooseDestinations(QWidget *context,
                                                                                    ShareChooserOptions options)
{
    co_return co_await ObjectShareScreen::choose(context, std::move(options));
}

// Returned as the base type, so the caller can embed the map without knowing the view class.
ObjectMapBody *WidgetSheets::makeObjectMap(QWidget *parent) { return new ObjectMapView(parent); }

QCoro::Task<> WidgetSheets::editMessage(QWidget *context, std::shared_ptr<MessageModel> message)
{
    co_await EditMessageScreen::open(context, std::move(message));
}

} // namespace kx
