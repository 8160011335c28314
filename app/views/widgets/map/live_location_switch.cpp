/*
 * Couples a check box to the live location tracking, with a note below it for a failed start or a
 * stop. A toggle starts switchLiveLocationTracking; stateChanged then runs refresh, which sets box
 * and note from LiveLocation's state.
 */
#include "views/widgets/map/live_location_switch.h"

#include "locale/kx_localization.h"
#include "providers/live_location.h"
#include "spawn.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kx {

LiveLocationSwitch::LiveLocationSwitch(QWidget *parent)
    : QWidget(parent)
    , m_toggle(new QCheckBox(this))
    , m_note(new QLabel(this))
{
    setObjectName(QStringLiteral("kxLiveLocationSwitch"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *row = new QHBoxLayout;
    auto *label = new QLabel(KxLocalization::trans(this, QStringLiteral("Live location tracking")), this);
    row->addWidget(label, 1);
    m_toggle->setObjectName(QStringLiteral("kxLiveLocationToggle"));
    row->addWidget(m_toggle);
    column->addLayout(row);
    m_note->setObjectName(QStringLiteral("kxLiveLocationNote"));
    // The stop reason ends up in this label, and plain text keeps markup in it from being
    // interpreted.
    m_note->setTextFormat(Qt::PlainText);
    m_note->setWordWrap(true);
    column->addWidget(m_note);

    connect(m_toggle, &QAbstractButton::toggled, this,
            [this](bool on) { spawn(this, LiveLocation::instance().switchLiveLocationTracking(on)); });
    connect(&LiveLocation::instance(), &LiveLocation::stateChanged, this, &LiveLocationSwitch::refresh);
    // The signal tells only of later changes, so the present state is read once here.
    refresh();
}

void LiveLocationSwitch::refresh()
{
    const LiveLocation &live = LiveLocation::instance();
    // Asked for and not failed yet (the permission may still be asked) reads on.
    const bool failed = live.isRequested() && !live.isSharing() && !live.stopReason().isEmpty();
    // Without the blocker, setChecked would emit toggled and a mere refresh would switch the
    // tracking.
    const QSignalBlocker blocker(m_toggle);
    // Requested but not yet sharing, with no stop reason, reads on; once a reason is there, the
    // box goes off and the note appears.
    m_toggle->setChecked(live.isSharing() || (live.isRequested() && !failed));
    m_note->setVisible(failed);
    if (failed)
        m_note->setText(KxLocalization::trans(this, QStringLiteral("Live location is not shared"))
                        + QStringLiteral(": ") + live.stopReason());
}

} // namespace kx
