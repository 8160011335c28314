#pragma once
// The screens an edit of a message opens: the object chooser for contact
// messages and the edit screen for other kinds. One seam, so the controller
// does not depend on them; until they are built in, the desktop
// implementation offers nothing and answers none; the fake answers what a
// test scripts.
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QWidget;

namespace kx {

class MessageModel;
class ObjectModel;

class MessageEditScreens {
public:
    virtual ~MessageEditScreens();
    // The object chooser titled `title` with `preselected` ids ticked; the
    // objects chosen, empty when the user left.
    virtual QCoro::Task<std::vector<std::shared_ptr<ObjectModel>>> chooseObjects(QWidget *context, QString title,
                                                                                 QStringList preselected);
    // The edit screen of `message` in a dialog a tap outside does not close;
    // completes when it closes (the screen sends the edit itself).
    virtual QCoro::Task<> editMessage(QWidget *context, std::shared_ptr<MessageModel> message);

    static MessageEditScreens &instance();
    static void setInstance(std::shared_ptr<MessageEditScreens> screens);
    static void reset(); // back to the desktop implementation
};

// Answers `chosen`; keeps what each screen was opened with.
class FakeMessageEditScreens : public MessageEditScreens {
public:
    std::vector<std::shared_ptr<ObjectModel>> chosen;
    QString chooserTitle;
    QStringList preselected;
    std::vector<std::shared_ptr<MessageModel>> edited;
    QCoro::Task<std::vector<std::shared_ptr<ObjectModel>>> chooseObjects(QWidget *context, QString title,
                                                                         QStringList preselected) override;
    QCoro::Task<> editMessage(QWidget *context, std::shared_ptr<MessageModel> message) override;
};

} // namespace kx
