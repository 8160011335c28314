#pragma once
// The combined editor of an object, in collapsible cards: "General settings"
// (saved at once), "Tile view" (the board in edit mode with the avatar, name
// and tag line above it; a board change is saved 100 ms after the last one),
// or "Account Settings" (avatar, name and tag line) for a bucket without the
// tile view switch, and the "Pin wall". Leaving saves a board change still
// waiting for its delay.
#include "views/screen.h"

#include <QCoroTask>
#include <QPointer>
#include <memory>

class QLabel;
class QScrollArea;

namespace kx {

class AvatarPicker;
class CardExpansion;
class DebounceTimer;
class ObjectEditContent;
class ObjectGeneralInfo;
class ObjectModel;
class ObjectViewBloc;
class RefreshLoading;
class TileView;
class TileViewWidget;
using ObjectModelPtr = std::shared_ptr<ObjectModel>;

class ObjectCombineEdit : public Screen {
    Q_OBJECT
public:
    static constexpr int kBoardSaveDelayMs = 100;
    static constexpr int kNameMaxLength = 25;
    static constexpr int kTagLineMaxLength = 40;

    ObjectCombineEdit(ObjectModelPtr object, ObjectViewBloc *bloc, QWidget *parent = nullptr);
    ~ObjectCombineEdit() override;

    // The holder's view object, else the object given.
    ObjectModelPtr editingObject() const;
    bool pageScrolls() const { return m_pageScroll; }

    CardExpansion *generalCard() const { return m_generalCard; }
    CardExpansion *tileCard() const { return m_tileCard; }
    CardExpansion *accountCard() const { return m_accountCard; }
    CardExpansion *pinWallCard() const { return m_pinWallCard; }
    ObjectGeneralInfo *generalInfo() const { return m_general; }
    TileViewWidget *board() const { return m_board; }
    AvatarPicker *avatarPicker() const { return m_avatar; }
    QWidget *nameRow() const { return m_nameRow; }
    ObjectEditContent *pinWall() const { return m_pinWall; }
    RefreshLoading *refreshLoading() const { return m_refresh; }
    DebounceTimer *boardSaveTimer() const { return m_boardSave; }

    // The "Name & Tag line" dialog; completes when it closed and the change (if any) went out.
    QCoro::Task<> editNameHeadLine();
    // Handles what the dialog or the board reported.
    void handleNameTagLine(const QString &name, const QString &tagLine);
    // The board's "Edit title" of tile `id`: the text editor in a full-window dialog.
    QCoro::Task<> editTileTitle(qint64 id);

Q_SIGNALS:
    // The display name of the edited object changed (the screen's title).
    void titleChanged(const QString &title);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void onEvent();
    void refreshHeader(bool takeBoard);
    void onGeneralChanged(const ObjectModelPtr &copy);
    QCoro::Task<> onViewTypeChanged(QString viewTypeId);
    void onBoardChanged();
    QWidget *buildAvatarNameTagline(QWidget *parent);
    // Id 0: the empty cell at (top, left).
    void openTileEdit(qint64 id, int top = 0, int left = 0);

    ObjectModelPtr m_object;
    QPointer<ObjectViewBloc> m_bloc;
    bool m_pageScroll = true;
    DebounceTimer *m_boardSave;
    std::shared_ptr<TileView> m_tiles;
    RefreshLoading *m_refresh = nullptr;
    QScrollArea *m_scroll = nullptr;
    CardExpansion *m_generalCard = nullptr;
    CardExpansion *m_tileCard = nullptr;
    CardExpansion *m_accountCard = nullptr;
    CardExpansion *m_pinWallCard = nullptr;
    ObjectGeneralInfo *m_general = nullptr;
    TileViewWidget *m_board = nullptr;
    AvatarPicker *m_avatar = nullptr;
    QWidget *m_nameRow = nullptr;
    QLabel *m_nameLabel = nullptr;
    QLabel *m_tagLineLabel = nullptr;
    ObjectEditContent *m_pinWall = nullptr;
};

} // namespace kx
