/*
 * Checks the limits that the file pickers put on what a file dialog returns. A fake dialog takes
 * the place of the real one: a test sets the files it answers with, awaits a picker, then compares
 * the result, the messages passed to the callback and the request the dialog recorded. The pickers
 * treat excess differently: pickFiles empties the pick, pickImage refuses its one image and
 * pickMultiImage keeps the first ten. A navigator must be registered, or these pickers return
 * nothing and ask nothing.
 */
#include "platform/file_dialogs.h"
#include "platform/json.h"
#include "platform/navigator.h"
#include "test_util.h"
#include "views/widgets/pickers/file_pickers.h"
#include "registry.h"

#include <gtest/gtest.h>

using kx::FilePickers;
using kx::PlatformFile;

namespace {

constexpr qint64 kMB = FilePickers::kMegabyte;

// Builds one entry for each size, named f1.png, f2.png and so on. Nothing is written to disk: the
// limits are tested with the size stated in the entry.
QList<PlatformFile> files(std::initializer_list<qint64> sizes)
{
    QList<PlatformFile> out;
    int n = 0;
    for (const qint64 size : sizes) {
        const QString name = QStringLiteral("f%1.png").arg(++n);
        out.append({QStringLiteral("/picked/") + name, name, size});
    }
    return out;
}

QList<PlatformFile> many(int count, qint64 size = 1000)
{
    QList<PlatformFile> out;
    for (int n = 1; n <= count; ++n) {
        const QString name = QStringLiteral("f%1.png").arg(n);
        out.append({QStringLiteral("/picked/") + name, name, size});
    }
    return out;
}

class FilePickersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dialogs = std::make_shared<kx::FakeFileDialogs>();
        kx::FileDialogs::setInstance(dialogs);
        navigator = std::make_unique<kx::Navigator>();
        kx::Registry::instance().setNavigator(navigator.get());
    }
    void TearDown() override
    {
        // Unregistered before it is destroyed, so the registry does not hold a dangling pointer.
        kx::Registry::instance().setNavigator(nullptr);
        navigator.reset();
        kx::FileDialogs::reset();
    }

    QStringList names(const QList<kx::FilePickInfo> &list)
    {
        QStringList out;
        for (const auto &p : list) out << p.name;
        return out;
    }

    std::shared_ptr<kx::FakeFileDialogs> dialogs;
    std::unique_ptr<kx::Navigator> navigator;
    QStringList messages;
    FilePickers::OnException onException = [this](const QString &m) { messages << m; };
};

// One file over the limit, or one file too many, empties the whole pick: sizes 1, 11 MB and 3 keep
// none, not two. Exactly 10 MB still passes, and choosing nothing gives an empty list without a
// message.
TEST_F(FilePickersTest, PickFilesAppliesTheSizeAndCountLimits)
{
    struct Case {
        const char *what;
        QList<PlatformFile> chosen;
        int kept;
        QStringList messages;
    } cases[] = {
        {"three small", files({1, 2, 3}), 3, {}},
        {"exactly 10 MB", files({10 * kMB}), 1, {}},
        {"one byte over", files({10 * kMB + 1}), 0, {FilePickers::kSizeMessage}},
        {"one oversized among three", files({1, 11 * kMB, 3}), 0, {FilePickers::kSizeMessage}},
        {"ten files", many(10), 10, {}},
        {"eleven files", many(11), 0, {FilePickers::kFileCountMessage}},
        {"none chosen", {}, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        dialogs->answers = {c.chosen};
        const auto result = kxtest::await(FilePickers().pickFiles(onException));
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->size(), c.kept);
        EXPECT_EQ(messages, c.messages);
        EXPECT_TRUE(dialogs->requests.last().multiple);
        EXPECT_TRUE(dialogs->requests.last().filter.isEmpty());
    }
    // A failing dialog reaches the callback; the list is empty.
    messages.clear();
    dialogs->failure = QStringLiteral("portal gone");
    const auto failed = kxtest::await(FilePickers().pickFiles(onException));
    EXPECT_EQ(failed->size(), 0);
    EXPECT_EQ(messages, QStringList{QStringLiteral("portal gone")});
}

// The limit is strict here: 10 MB less one byte is taken and exactly 10 MB is refused, although
// pickFiles accepts it. A refusal and an empty choice both give no value, but just the refusal
// sends a message.
TEST_F(FilePickersTest, PickImageRefusesTenMegabytes)
{
    struct Case {
        const char *what;
        QList<PlatformFile> chosen;
        bool picked;
        QStringList messages;
    } cases[] = {
        {"just under", files({10 * kMB - 1}), true, {}},
        {"exactly 10 MB", files({10 * kMB}), false, {FilePickers::kSizeMessage}},
        {"none chosen", {}, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        dialogs->answers = {c.chosen};
        // Cropping is for phones: the picked file comes back as it is.
        const auto result = kxtest::await(FilePickers().pickImage(true, false, onException));
        EXPECT_EQ(result.has_value(), c.picked);
        if (result) {
            EXPECT_EQ(result->path, c.chosen.first().path);
        }
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(dialogs->requests.last().filter, FilePickers::kImageFilter);
        EXPECT_FALSE(dialogs->requests.last().multiple);
    }
    // This pair of flags throws to the caller instead of reporting through onException.
    EXPECT_THROW(kxtest::await(FilePickers().pickImage(false, true, onException)), kx::KxException);
}

// Twelve images are cut to ten with a message, where pickFiles would return none. At 50 MB each
// they also show that the size limit does not apply.
TEST_F(FilePickersTest, PickMultiImageKeepsTheFirstTenOfAnySize)
{
    dialogs->answers = {many(12, 50 * kMB)};
    const auto result = kxtest::await(FilePickers().pickMultiImage(nullptr, onException));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(names(*result), names([] {
                  QList<kx::FilePickInfo> first;
                  // The size of 0 does not matter, because names are all that is compared.
                  for (const auto &f : many(10)) first << kx::FilePickInfo::createFromPlatformFile(f.path, f.name, 0);
                  return first;
              }()));
    EXPECT_EQ(messages, QStringList{FilePickers::kImageCountMessage});
    EXPECT_EQ(dialogs->requests.last().filter, FilePickers::kImageFilter);
}

TEST_F(FilePickersTest, PickVideoFileAndNoWindow)
{
    // Two answers for two calls: one file, then an empty choice, which must give no value.
    dialogs->answers = {files({5}), {}};
    const auto video = kxtest::await(FilePickers().pickVideoFile());
    ASSERT_TRUE(video.has_value());
    EXPECT_EQ(video->filePath(), QStringLiteral("/picked/f1.png"));
    EXPECT_EQ(dialogs->requests.last().filter, FilePickers::kVideoFilter);
    EXPECT_FALSE(kxtest::await(FilePickers().pickVideoFile()).has_value());

    // Before the app has a window nothing is shown and nothing comes back.
    kx::Registry::instance().setNavigator(nullptr);
    // An unchanged request count proves that no dialog was asked. The result has no value at all,
    // unlike the empty list pickFiles gives when nothing is chosen.
    const qsizetype asked = dialogs->requests.size();
    EXPECT_FALSE(kxtest::await(FilePickers().pickFiles(onException)).has_value());
    EXPECT_FALSE(kxtest::await(FilePickers().pickImage()).has_value());
    EXPECT_FALSE(kxtest::await(FilePickers().pickMultiImage()).has_value());
    EXPECT_EQ(dialogs->requests.size(), asked);
}

} // namespace
