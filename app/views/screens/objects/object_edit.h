#pragma once
// The one screen through which an object is edited. It picks its editor once:
// the nickname editor for an object the user may not edit, the contact-group
// editor for a user group, else the combined editor (general settings, tile
// board or avatar and names, pin wall), which saves every change at once
// through the screen's object view holder.
#include "views/framed_screen.h"

#include <QPointer>
#include <memory>
#include <optional>

class QToolButton;

namespace kx {

class AccountFunctions;
class ObjectCombineEdit;
class ObjectEditName;
class ObjectEditUserGroup;
class ObjectModel;
class ObjectViewBloc;
using ObjectModelPtr = std::shared_ptr<ObjectModel>;

namespace ObjectEditPlan {

enum class Editor { Name, UserGroup, Combine };

// The nickname editor unless the caller found the object editable, it is the
// user's own or the access role allows editing; then the group editor for a
// user group, else the combined editor.
Editor chooseEditor(const ObjectModel &object, std::optional<bool> isEditable, const QString &myId);
// The view type the holder starts with.
QString holderViewType(const ObjectModel &object);

struct Cards {
    bool general = false;
    bool tileView = false;
    bool accountSettings = false;
    bool pinWall = true;
};
Cards cards(const ObjectModel &object, const AccountFunctions &functions);

// What the "Name & Tag line" dialog sends: trimmed, none when the name is
// blank, both are empty, or nothing changed.
struct NameTagLine {
    QString name;
    QString tagLine;
};
std::optional<NameTagLine> nameTagLineToSend(const ObjectModel &object, const QString &name, const QString &tagLine);

} // namespace ObjectEditPlan

class ObjectEditScreen : public FramedScreen {
    Q_OBJECT
public:
    static constexpr const char *kRouteName = "/object_edit";

    ObjectEditScreen(ObjectModelPtr object, std::optional<bool> isEditable, QWidget *parent = nullptr);
    ~ObjectEditScreen() override;

    const ObjectModelPtr &object() const { return m_object; }
    ObjectEditPlan::Editor editor() const { return m_editor; }
    // Null with the nickname editor.
    ObjectViewBloc *bloc() const { return m_bloc.get(); }
    ObjectCombineEdit *combineEdit() const { return m_combine; }
    ObjectEditName *nameEdit() const { return m_name; }
    ObjectEditUserGroup *groupEdit() const { return m_group; }
    // The check action of the nickname and group editors.
    QToolButton *saveButton() const { return m_save.data(); }

    void routeClosed(const RoutePtr &route, bool last) override;

private:
    void leaveAfterSave();

    ObjectModelPtr m_object;
    ObjectEditPlan::Editor m_editor;
    std::unique_ptr<ObjectViewBloc> m_bloc;
    ObjectCombineEdit *m_combine = nullptr;
    ObjectEditName *m_name = nullptr;
    ObjectEditUserGroup *m_group = nullptr;
    QPointer<QToolButton> m_save;
};

} // namespace kx
