#pragma once
// The general settings of an object (tile board, visible, lock, feedback,
// place, category, time span): edits the object it is given in place and
// reports each change; it stores and sends nothing. ObjectSetting wraps it
// in a page with a title and a check action.
#include "blocs/object/general_info_plan.h"
#include "views/screen.h"

#include <QCoroTask>
#include <QList>
#include <memory>

class QAbstractButton;
class QVBoxLayout;

namespace kx {

class ObjectModel;
using ObjectModelPtr = std::shared_ptr<ObjectModel>;

class ObjectGeneralInfo : public Screen {
    Q_OBJECT
public:
    ObjectGeneralInfo(ObjectModelPtr object, bool showTileView, QWidget *parent = nullptr);

    const ObjectModelPtr &object() const { return m_object; }
    const QList<GeneralInfoPlan::Item> &items() const { return m_items; }
    // The row of `item`, if shown.
    QWidget *row(GeneralInfoPlan::Item item) const;
    // Redraws from the object (a host changed it).
    void redraw();

    // The pickers behind the arrow rows.
    QCoro::Task<> pickLocation();
    QCoro::Task<> pickCategory();
    QCoro::Task<> pickTimeSpan();

Q_SIGNALS:
    void changed(const ObjectModelPtr &object);
    void viewTypeChanged(const QString &viewTypeId);

protected:
    void applyTheme() override; // the glyphs follow the theme

private:
    QCoro::Task<> refreshAddress();
    void build();
    void open(GeneralInfoPlan::Item item);

    ObjectModelPtr m_object;
    bool m_showTileView;
    QList<GeneralInfoPlan::Item> m_items;
    QList<QWidget *> m_rows;
    QVBoxLayout *m_layout;
};

class ObjectSetting : public Screen {
    Q_OBJECT
public:
    ObjectSetting(ObjectModelPtr object, const QString &title, QWidget *parent = nullptr);

    ObjectGeneralInfo *form() const { return m_form; }
    // The page over `context`'s window; the edited object from its check
    // action, nullptr when the user went back.
    static QCoro::Task<ObjectModelPtr> edit(QWidget *context, ObjectModelPtr object, QString title);

    QSize sizeHint() const override;

Q_SIGNALS:
    void saveRequested(const ObjectModelPtr &object);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    ObjectModelPtr m_object;
    ObjectGeneralInfo *m_form;
};

} // namespace kx
