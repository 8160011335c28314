#pragma once
class QLabel;
class QString;
class QWidget;

namespace kx {

// A wrapped, centred plain-text label named `name` (tests find it by name).
QLabel *centredText(QWidget *parent, const QString &text, const char *name);

} // namespace kx
