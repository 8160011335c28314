#pragma once
// Drives the share destination chooser as a person does: finds it over a
// window, taps rows by the name they show and presses its check action.
#include "platform/dialogs.h"
#include "views/screens/share/object_share_screen.h"
#include "views/lists/object_list_model.h"
#include "views/widgets/list_view/list_view_object.h"
#include "views/widgets/object/object_list_tile.h"
#include "views/widgets/slidable/slide_me.h"

#include <QCoreApplication>
#include <QListView>
#include <QTest>
#include <QToolButton>

namespace kxtest {

// The chooser open over `window` once it has loaded, else nullptr.
inline kx::ObjectShareScreen *openChooser(QWidget *window)
{
    kx::DialogLayer *layer = kx::topDialog(window);
    auto *chooser = layer ? layer->findChild<kx::ObjectShareScreen *>() : nullptr;
    return chooser && !chooser->isLoading() ? chooser : nullptr;
}

// The row of the current list showing `name`, scrolled into view.
inline kx::ObjectListTile *chooserRow(kx::ObjectShareScreen *chooser, const QString &name)
{
    kx::ListViewObject *list = chooser ? chooser->currentList() : nullptr;
    if (!list) return nullptr;
    kx::ObjectListModel *model = list->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        const auto object = model->objectAt(r);
        if (!object || (object->name != name && object->displayName() != name)) continue;
        list->view()->scrollTo(model->index(r, 0));
        QCoreApplication::processEvents();
        kx::SlideMe *row = list->rowWidget(object->objectID);
        return row ? row->findChild<kx::ObjectListTile *>() : nullptr;
    }
    return nullptr;
}

// Taps the row showing `name`; false when there is none.
inline bool tapChooserRow(kx::ObjectShareScreen *chooser, const QString &name)
{
    kx::ObjectListTile *tile = chooserRow(chooser, name);
    if (!tile) return false;
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(tile->width() / 3, tile->height() / 2));
    QCoreApplication::processEvents();
    return true;
}

inline void confirmChooser(kx::ObjectShareScreen *chooser)
{
    QTest::mouseClick(chooser->findChild<QToolButton *>(QStringLiteral("kxShareCheck")), Qt::LeftButton);
    QCoreApplication::processEvents();
}

} // namespace kxtest
