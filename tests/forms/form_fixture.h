#pragma once
// Form fields against the stand-in server: the share fixture (signed in, my
// contacts and chats in the caches, the app's sheets wired) with scripted
// date, time, place, code and file pickers, and a host for the fields in
// the shown window.
#include "../share/share_fixture.h"

#include "models/form/form_data.h"
#include "platform/code_scanner.h"
#include "platform/date_time_pickers.h"
#include "platform/file_dialogs.h"
#include "platform/location_picker.h"
#include "views/widgets/form/form_field.h"

#include <QSignalSpy>
#include <QVBoxLayout>

namespace kxtest {

class FormFixture : public ShareFixture {
public:
    void SetUp() override
    {
        ShareFixture::SetUp();
        if (HasFatalFailure()) return;
        dates = std::make_shared<kx::FakeDateTimePickers>();
        kx::DateTimePickers::setInstance(dates);
        places = std::make_shared<kx::FakeLocationPicker>();
        kx::LocationPicker::setInstance(places);
        scanner = std::make_shared<kx::FakeCodeScanner>();
        kx::CodeScanner::setInstance(scanner);
        fileDialogs = std::make_shared<kx::FakeFileDialogs>();
        kx::FileDialogs::setInstance(fileDialogs);
        host = new QWidget(window.get());
        host->setGeometry(0, 0, window->width(), window->height());
        host->setAutoFillBackground(true);
        new QVBoxLayout(host);
        host->show();
    }
    void TearDown() override
    {
        kx::DateTimePickers::reset();
        kx::LocationPicker::reset();
        kx::CodeScanner::reset();
        kx::FileDialogs::reset();
        ShareFixture::TearDown();
    }

    // An item of `type` with its default configuration and `changes` merged in.
    static kx::FormItemPtr formItem(QLatin1String type, const kx::Json &changes = kx::Json::object())
    {
        auto item = std::make_shared<kx::FormItemData>(kx::FormItemData::create(type));
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            if (it.key() == "AutoSubmit")
                item->autoSubmit = it.value().get<bool>();
            else if (it.key() == "FormRequired")
                item->formRequired = it.value().get<bool>();
            else if (it.key() == "FormValue")
                item->formValue = it.value();
            else
                item->formTypeConfig[it.key()] = it.value();
        }
        return item;
    }

    // Shows `field` in the host and counts what it reports.
    template <typename Field>
    Field *place(Field *field)
    {
        host->layout()->addWidget(field);
        submits = std::make_unique<QSignalSpy>(field, &kx::FormField::submitted);
        changes = std::make_unique<QSignalSpy>(field, &kx::FormField::changed);
        QCoreApplication::processEvents();
        return field;
    }

    static QList<kx::PlatformFile> pickedFiles(int count, qint64 size = 1000, const QString &ending = ".pdf")
    {
        QList<kx::PlatformFile> out;
        for (int n = 1; n <= count; ++n) {
            const QString name = QStringLiteral("file%1").arg(n) + ending;
            out.append({QStringLiteral("/picked/") + name, name, size});
        }
        return out;
    }

    std::shared_ptr<kx::FakeDateTimePickers> dates;
    std::shared_ptr<kx::FakeLocationPicker> places;
    std::shared_ptr<kx::FakeCodeScanner> scanner;
    std::shared_ptr<kx::FakeFileDialogs> fileDialogs;
    QWidget *host = nullptr;
    std::unique_ptr<QSignalSpy> submits;
    std::unique_ptr<QSignalSpy> changes;
};

} // namespace kxtest
