#pragma once
// An object's avatar over the whole window: a ring while it loads at full
// size, then the picture in a circle, or the name's initials when it cannot
// be loaded; a close button closes the dialog it is shown in.
#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class QImage;
class QStackedLayout;

namespace kx {

class ObjectModel;

class FullAvatarSheet : public QWidget {
public:
    explicit FullAvatarSheet(const ObjectModel &object, QWidget *parent = nullptr);

private:
    static QCoro::Task<> load(QPointer<FullAvatarSheet> self, QString url);
    void display(const QImage &image);

    QStackedLayout *m_stack;
    QWidget *m_body;
    QWidget *m_close;
    QString m_errorText;
};

} // namespace kx
