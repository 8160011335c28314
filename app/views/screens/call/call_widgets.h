#pragma once
// Parts the two call screens share.
#include <QPushButton>

namespace kx {

// A round call button with a white icon: `answer` green, else red.
QPushButton *callButton(bool answer, QWidget *parent);

} // namespace kx
