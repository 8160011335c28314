#pragma once
// What the row tests share: a signed-in user whose conversations come from a
// map instead of the store, and a pointer drag over a slide row.
#include "models/cache_lookup.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/object_model.h"
#include "views/widgets/slidable/slide_me.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMap>
#include <QMouseEvent>
#include <QTest>

namespace kxtest {

class MapConversations : public kx::CacheLookup {
public:
    QMap<QString, std::shared_ptr<kx::ConversationModel>> byId;
    std::shared_ptr<kx::ConversationModel> conversation(const QString &id) override { return byId.value(id); }
};

// `me` signed in; conversations from `lookup`.
class SignedInRows : public ::testing::Test {
protected:
    explicit SignedInRows(QString me)
        : m_me(std::move(me))
    {}
    void SetUp() override
    {
        kx::Data::reset();
        kx::Data::setUser(kx::ObjectModel::empty(m_me));
        kx::CacheLookup::install(&lookup);
    }
    void TearDown() override
    {
        kx::CacheLookup::reset();
        kx::Data::reset();
    }
    MapConversations lookup;

private:
    QString m_me;
};

// A left-button drag over the row's content by `dx` from (200, y) (the
// content moves under the pointer; the pointer's screen positions do not).
inline void dragRow(kx::SlideMe *row, int dx, int y)
{
    QWidget *content = row->child();
    const QPoint from(200, y);
    const QPoint start = content->mapToGlobal(from);
    QTest::mousePress(content, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 5; ++step) {
        const QPoint global = start + QPoint(dx * step / 5, 0);
        QMouseEvent move(QEvent::MouseMove, QPointF(content->mapFromGlobal(global)), QPointF(global), Qt::NoButton,
                         Qt::LeftButton, {});
        QCoreApplication::sendEvent(content, &move);
    }
    QTest::mouseRelease(content, Qt::LeftButton, {}, content->mapFromGlobal(start + QPoint(dx, 0)));
}

} // namespace kxtest
