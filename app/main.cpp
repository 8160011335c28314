// The app's entry point, called by the engine with the data folder.
#include "app_entry.h"
#include "kavendrix_app.h"

#include <QString>
#include <QWidget>

extern "C" __attribute__((visibility("default"))) QWidget *kx_app_create_view(const KxAppContext *context)
{
    const QString dataPath = context && context->dataPath ? QString::fromUtf8(context->dataPath) : QString();
    return kx::appMain(dataPath);
}
