#pragma once
// Paints the layers of an avatar (faces, count circles, badges, the online
// dot) in order; shared by the avatar widget and list delegates.
#include <QImage>
#include <QString>
#include <functional>
#include <vector>

class QPainter;
class QRectF;

namespace kx {

struct AvatarLayer;
class ObjectModel;

namespace paint {

// `imageOf` gives the decoded picture of an address, or a null image while
// it loads or when it failed (the initials show then). `spinnerAngle` turns
// the ring of faces still loading.
void avatarLayers(QPainter &p, const std::vector<AvatarLayer> &layers,
                  const std::function<QImage(const QString &address)> &imageOf, int spinnerAngle = 0);

// An icon avatar: the stored icon-avatar text drawn as a disc of its
// background colour with its glyph, filling the largest circle of `r`.
void iconAvatar(QPainter &p, const QRectF &r, const QString &iconText);

// A person's face in `r` as every avatar of theirs shows it: from their
// record, the picture out of the shared avatar images (AvatarImages::ready
// tells a list when to paint again), else their icon or initials.
void personFace(QPainter &p, const QRectF &r, const ObjectModel &person);

} // namespace paint
} // namespace kx
