#pragma once
// Where a pick of images or files starts: the dialog of the files the user
// already has on the server, beside a "From Device" action that runs the
// device pick. The registry holds one; until the app's window installs the
// dialog, a pick goes to the device at once. Tests may swap in their own.
#include "models/file_pick_info.h"

#include <QCoroTask>
#include <QList>
#include <functional>
#include <optional>

class QWidget;

namespace kx {

class RecentFilesSeam {
public:
    using DeviceAction = std::function<QCoro::Task<std::optional<QList<FilePickInfo>>>()>;

    virtual ~RecentFilesSeam();
    // The chosen stored files, or what the device pick gave, or none when
    // the user went back. Here: the device pick at once.
    virtual QCoro::Task<std::optional<QList<FilePickInfo>>> choose(QWidget *context, bool multiple, bool photoMode,
                                                                   DeviceAction fromDevice);
};

} // namespace kx
