/*
 * Checks how a FileBloc pages through the server's file list and keeps the stored copy in step
 * with it. The tests put files on the fake server or into the local store, call initState() to
 * show what is stored, and then let loadFileList() and loadMore() fetch pages. Results are read
 * from the bloc's list, skip and end flag, from the store, and from the requests the server
 * recorded. The last two tests need no page from the server: they work on stored rows and on fixed
 * JSON.
 */
#include "stored_files_fixture.h"

#include "providers/api/endpoint_guid.h"

using namespace filestest;
using kx::FileBloc;
using kx::FileModel;

namespace {

// The key in endpoints().refuse that makes the file list request fail in
// AFailedPageChangesNothingAndIsAskedForAgain.
const QString kListGuid = QStringLiteral("A1814057-C17D-4409-B529-3E59CEA76F34");

class FileBlocTest : public StoredFilesFixture {
protected:
    int listRequests()
    {
        // Counts the list requests recorded so far, so a test can compare the number before and
        // after a call.
        return int(server.requestsTo(QString::fromLatin1(kx::EndpointGuid::File::getListFileRequest)).size());
    }
    // `count` files of mine, the first the newest.
    void addFiles(int count)
    {
        // The number is padded to three digits (f001.txt, f002.txt), which makes the order of the
        // names the order of the numbers. The last argument grows with i, so a later file is an
        // older one.
        for (int i = 0; i < count; ++i)
            addFile(i + 1, QStringLiteral("f%1.txt").arg(i + 1, 3, 10, QLatin1Char('0')), QByteArray("x"), i);
    }
};

TEST_F(FileBlocTest, PagesUntilTheFirstEmptyPage)
{
    // With pages of 50, 60 files come as 50, then 10, then none.
    addFiles(60);
    FileBloc bloc;
    bloc.initState();
    kxtest::await(bloc.loadFileList());
    EXPECT_EQ(bloc.list().size(), 50);
    EXPECT_EQ(bloc.skip(), 50);
    EXPECT_FALSE(bloc.endReached());
    EXPECT_EQ(bloc.list().first()->name, QStringLiteral("f001.txt")); // newest first

    // A short page does not end the paging; the empty one after it does.
    kxtest::await(bloc.loadMore());
    EXPECT_EQ(bloc.list().size(), 60);
    // Skip moves by the page size and not by the files received: 10 arrived, yet it goes from 50
    // to 100.
    EXPECT_EQ(bloc.skip(), 100);
    EXPECT_FALSE(bloc.endReached());
    kxtest::await(bloc.loadMore());
    EXPECT_TRUE(bloc.endReached());
    // The empty page sets the end flag and puts skip back to 0, while the list keeps its 60 files.
    EXPECT_EQ(bloc.skip(), 0);
    EXPECT_EQ(bloc.list().size(), 60);

    // Taken after the end was reached, to show that one more loadMore() sends nothing and leaves
    // the loading flag off.
    const int asked = listRequests();
    kxtest::await(bloc.loadMore());
    EXPECT_EQ(listRequests(), asked);
    EXPECT_FALSE(bloc.isLoading());
    EXPECT_FALSE(bloc.loadingStream().value());
    // The server's bodies: skip and the page size.
    const auto sent = server.requestsTo(QString::fromLatin1(kx::EndpointGuid::File::getListFileRequest));
    // The full, the short and the empty page make three requests. Fatal, because sent[1] is read
    // next.
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[1].body["Skip"], 50);
    EXPECT_EQ(sent[1].body["Limit"], 50);
}

TEST_F(FileBlocTest, TheFirstFilledPageReplacesTheStoredFilesAndLeavesThePreviews)
{
    struct Case {
        const char *name;
        int serverFiles;
        QStringList listed; // after the first page
        // As storedNames() gives them, which is not the order of the list: old-a.txt comes before
        // old-b.txt here.
        QStringList storedAfter;
        bool ended;
    };
    // An empty first page leaves the stored files alone and ends the paging. A filled one, even
    // with just two files, takes their place and leaves the paging open.
    const Case cases[] = {
        {"empty first page", 0, {"old-b.txt", "old-a.txt"}, {"old-a.txt", "old-b.txt"}, true},
        {"two files", 2, {"f001.txt", "f002.txt"}, {"f001.txt", "f002.txt"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases run in one fixture, so the server's files, the stored files and the previews
        // are emptied before each.
        endpoints().files.clear();
        kxtest::await(images().clear());
        kxtest::await(images().clearPreviews());
        // old-b.txt has the later date (kNow - 1000 against kNow - 5000), so the newest-first list
        // starts with it.
        kxtest::await(images().saveFiles({stored(901, QStringLiteral("old-a.txt"), 10, kNow - 5000),
                                          stored(902, QStringLiteral("old-b.txt"), 10, kNow - 1000)},
                                         false));
        kxtest::await(images().save(QStringLiteral("https://example.org/"), QStringLiteral("A preview")));
        addFiles(c.serverFiles);

        // A new bloc for each case, so skip and the end flag start afresh.
        FileBloc bloc;
        bloc.initState();
        // The stored files are listed by initState() alone, before a page is asked for.
        EXPECT_EQ(names(bloc.list()), (QStringList{"old-b.txt", "old-a.txt"}));
        kxtest::await(bloc.loadFileList());
        EXPECT_EQ(names(bloc.list()), c.listed);
        EXPECT_EQ(storedNames(), c.storedAfter);
        EXPECT_EQ(bloc.endReached(), c.ended);
        // The preview was stored through the same images() object as the files, so replacing the
        // files must not empty everything in it.
        EXPECT_EQ(images().getDescription(QStringLiteral("https://example.org/")), QStringLiteral("A preview"));
    }
}

TEST_F(FileBlocTest, AFailedPageChangesNothingAndIsAskedForAgain)
{
    kxtest::await(images().saveFiles({stored(901, QStringLiteral("kept.txt"))}, false));
    addFiles(3);
    endpoints().refuse[kListGuid] = QStringLiteral("Busy");
    FileBloc bloc;
    QList<bool> loading;
    // Subscribed before initState(), so the list also holds the value from before the load.
    bloc.loadingStream().subscribe([&loading](const bool &on) { loading << on; });
    bloc.initState();
    // The refusal does not come out as an exception; the test sees it in the unchanged state.
    kxtest::await(bloc.loadFileList());
    EXPECT_EQ(names(bloc.list()), QStringList{"kept.txt"});
    // Skip still at 0 makes the later loadMore() ask for the first page again.
    EXPECT_EQ(bloc.skip(), 0);
    EXPECT_FALSE(bloc.endReached());
    // The first false is from before the load; true and false then enclose the request, so a
    // refused page switches loading off too.
    EXPECT_EQ(loading, (QList<bool>{false, true, false}));
    EXPECT_EQ(storedNames(), QStringList{"kept.txt"});

    endpoints().refuse.clear();
    kxtest::await(bloc.loadMore());
    // This is the first filled page, so it replaces kept.txt just as a successful loadFileList()
    // would have done.
    EXPECT_EQ(names(bloc.list()), (QStringList{"f001.txt", "f002.txt", "f003.txt"}));
    EXPECT_EQ(bloc.skip(), 50);
}

TEST_F(FileBlocTest, FilterKeepsNamesAndSizeTexts)
{
    // The sizes are picked for the filter: 12 is in the name a12.png and in the size 31234 of
    // b.pdf, and 99 is found just in the size of c.txt.
    kxtest::await(images().saveFiles({stored(1, QStringLiteral("a12.png"), 5, kNow - 1),
                                      stored(2, QStringLiteral("b.pdf"), 31234, kNow - 2),
                                      stored(3, QStringLiteral("c.txt"), 99, kNow - 3)},
                                     false));
    FileBloc bloc;
    bloc.initState();
    // No text and an empty text both let the whole list through. "B.P" finds b.pdf, so case does
    // not matter.
    const std::pair<std::optional<QString>, QStringList> cases[] = {
        {std::nullopt, {"a12.png", "b.pdf", "c.txt"}},
        {QString(), {"a12.png", "b.pdf", "c.txt"}},
        {QStringLiteral("12"), {"a12.png", "b.pdf"}},
        {QStringLiteral("B.P"), {"b.pdf"}},
        {QStringLiteral("99"), {"c.txt"}},
        {QStringLiteral("zz"), {}},
    };
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text.value_or(QStringLiteral("<none>")).toStdString());
        EXPECT_EQ(names(bloc.filter(text)), expected);
    }
    // The list itself stays whole.
    EXPECT_EQ(bloc.list().size(), 3);
}

TEST_F(FileBlocTest, FileObjectsAndServerMaps)
{
    // CreatedDate and ModifiedDate differ, so the check on updatedAt shows which of them is taken.
    const FileModel f = FileBloc::fileFromMap(kx::json::parse(QString::fromUtf8(
        R"({"FileID":"f-1","FilePath":"docs/2024/report.pdf","Size":1536,"CreatedDate":1,"ModifiedDate":1765432100000})")));
    const kx::ObjectModelPtr o = FileBloc::fileObject(f);
    EXPECT_EQ(o->objectID, QStringLiteral("f-1"));
    EXPECT_EQ(o->objectTypeID, QString(kx::ObjectTypes::File));
    // The name is the last part of FilePath, without its folders.
    EXPECT_EQ(o->name, QStringLiteral("report.pdf"));
    // The size as plain digits, with no unit or rounding.
    EXPECT_EQ(o->description, QStringLiteral("1536"));
    EXPECT_EQ(o->updatedAt, 1765432100000);
    EXPECT_EQ(o->security, QStringLiteral("private"));
    ASSERT_TRUE(o->extension.has_value());
    EXPECT_EQ((*o->extension)["fileEntity"]["FileID"], "f-1");

    // Missing or mistyped values take the defaults.
    const FileModel loose = FileBloc::fileFromMap(
        kx::json::parse(QString::fromUtf8(R"({"FileID":"f-2","Size":"12","ModifiedDate":1.5,"ParentID":7})")));
    EXPECT_EQ(loose.fileID, QStringLiteral("f-2"));
    EXPECT_EQ(loose.filePath, QString());
    // The text "12" is not converted to a number, and the date 1.5 below is not cut to 1; both
    // become 0.
    EXPECT_EQ(loose.size, 0);
    EXPECT_EQ(loose.modifiedDate, 0);
    // The "?" would appear if parentID were unset, so this shows that a mistyped ParentID becomes
    // a set but empty text.
    EXPECT_EQ(loose.parentID.value_or(QStringLiteral("?")), QString());
}

} // namespace
