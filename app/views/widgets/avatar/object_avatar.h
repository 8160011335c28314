#pragma once
// The round picture of any object. Persons (user and profile objects) show
// their picture, icon or initials with the online dot and a person badge;
// other objects their own, a group without a picture its members, a chat
// without one the other member, and feeds and channels of others their
// owner's small avatar over theirs. It follows change events (new picture,
// name, presence) with one subscription, whatever it shows.
#include "models/object_model.h"
#include "platform/icon_font.h"
#include "views/widgets/avatar/avatar_scene.h"

#include <QWidget>
#include <map>
#include <memory>
#include <vector>

namespace kx {

class ConversationModel;
class UserAvatarData;

class ObjectAvatar : public QWidget {
    Q_OBJECT
public:
    // Persons get the person's avatar, the rest the general one.
    ObjectAvatar(ObjectModelPtr object, double radius, bool ownerOverlay = false, QWidget *parent = nullptr);
    // A person's avatar by id: from the cache, else fetched.
    static ObjectAvatar *forPerson(const QString &objectId, double radius, QWidget *parent = nullptr);
    ~ObjectAvatar() override;

    // Another object in this place: the general avatar reads it again only
    // when its UpdatedAt differs.
    void setObject(ObjectModelPtr object);
    // With a tap of its own the avatar only emits tapped(); without, a tap
    // also opens what the object opens.
    void setCustomTap(bool custom) { m_customTap = custom; }
    // A person's avatar with no tap at all: the click goes to what holds it.
    void setTapSuppressed(bool suppressed) { m_tapSuppressed = suppressed; }
    // The owner's small avatar over the object's, where it applies.
    void setOwnerOverlay(bool on);
    bool ownerOverlay() const { return m_ownerOverlay; }
    // A person's top-right badge; a null icon for none.
    void setTopRightBadge(IconData icon);

    double radius() const { return m_radius; }
    bool isPerson() const { return m_person; }
    ObjectModelPtr object() const;
    const std::vector<AvatarLayer> &layers() const { return m_layers; }
    // What a tap does when nothing else is asked for.
    AvatarTap defaultTap() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static bool isPersonType(const QString &objectTypeId);

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    struct Person;
    ObjectAvatar(bool person, double radius, bool ownerOverlay, QWidget *parent);

    void setUpGeneral();
    void watchPerson(const QString &id);
    void onChanged(const QString &key, const ObjectModelPtr &value);
    void rebuild();
    AvatarContext context();
    AvatarScene::GeneralInput input() const;
    void openTapTarget();

    bool m_person = false;
    double m_radius = 0;
    bool m_ownerOverlay = false;
    bool m_customTap = false;
    bool m_tapSuppressed = false;
    IconData m_topRight;

    QString m_personId;      // person avatar
    ObjectModelPtr m_object; // general avatar
    std::shared_ptr<ConversationModel> m_conversation;
    ObjectModelPtr m_owner;
    std::map<QString, std::unique_ptr<Person>> m_people; // the person shown and a chat's members

    std::vector<AvatarLayer> m_layers;
    QRectF m_bounds;
    int m_spinnerTimer = 0;
    int m_spinnerAngle = 0;
    bool m_pressed = false;
};

} // namespace kx
