// The app's entry point, called by the engine with the data folder.
#include "app_entry.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

extern "C" __attribute__((visibility("default"))) QWidget *kx_app_create_view(const KxAppContext *context)
{
    Q_UNUSED(context);
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("kavendrixRoot"));
    root->setWindowTitle(QStringLiteral("kavendrix"));
    return root;
}
