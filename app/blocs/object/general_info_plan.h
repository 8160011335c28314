#pragma once
// Which general settings of an object are offered, and what each writes:
// decided apart from the form that draws them.
#include <QList>
#include <QString>

namespace kx {

class AccountFunctions;
class ObjectModel;

namespace GeneralInfoPlan {

enum class Item { TileView, Visible, Lock, EnableFeedback, Location, Category, TimeSpan };

inline constexpr const char *kTileViewType = "04931bb7-b5dd-4afb-9261-aeebfceacb99";

// The items in order. `myObjectId` is the signed-in user's object id,
// `authUid` their AUTH_UID.
QList<Item> visibleItems(const ObjectModel &object, bool showTileView, const AccountFunctions &functions,
                         const QString &myObjectId, const QString &authUid);

QString title(Item item);
bool isSwitch(Item item);
// The switch's state for `object`.
bool switchOn(Item item, const ObjectModel &object);
// Writes the switch's new state into `object`.
void setSwitch(Item item, ObjectModel &object, bool on);
// The subtitle; empty when none shows.
QString subtitle(Item item, const ObjectModel &object);

} // namespace GeneralInfoPlan

} // namespace kx
