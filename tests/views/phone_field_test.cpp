/*
 * Checks the country data, the digit filter and the phone field with its country picker. The field
 * settles on a country from the caller's code or, if that is empty, from a lookup against the test
 * server. It then reports a dial code through countryChanged and digits through numberChanged. The
 * field works asynchronously, so the widget tests wait on the model's state before they compare
 * anything.
 */
#include "codes_fixture.h"
#include "views/widgets/phone_field/country_list.h"
#include "views/widgets/phone_field/country_picker.h"
#include "views/widgets/phone_field/phone_field.h"
#include "views/widgets/phone_field/phone_field_model.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QToolButton>

using namespace kx;
using namespace kxtest::codes;

namespace {

TEST(CountryList, NamesCodesDialCodesAndFlagsComeFromThePackages)
{
    ASSERT_GT(CountryList::all().size(), 200);
    struct Case {
        const char *code;
        const char *name;
        const char *dial;
    };
    // Upper, lower and mixed case must all find the country. Antarctica is known but has no dial
    // code: the lookup succeeds and the code is an empty string.
    for (const Case &c : {Case{"ch", "Switzerland", "+41"}, Case{"VN", "Viet Nam", "+84"},
                          Case{"Us", "United States", "+1"}, Case{"AQ", "Antarctica", ""}}) {
        SCOPED_TRACE(c.code);
        const auto country = CountryList::byCode(QString::fromLatin1(c.code));
        ASSERT_TRUE(country);
        EXPECT_EQ(country->name, QString::fromLatin1(c.name));
        EXPECT_EQ(country->dialCode, QString::fromLatin1(c.dial));
        EXPECT_EQ(country->flag, CountryList::flagOf(QString::fromLatin1(c.code)));
    }
    // A flag is a pair of regional indicator symbols, counted from U+1F1E6 for A. C is 2 further,
    // U+1F1E8, and H is 7 further, U+1F1ED.
    EXPECT_EQ(CountryList::flagOf("ch"), QString::fromUtf8("\U0001F1E8\U0001F1ED"));
    // Covers the empty string, an unassigned pair, wrong lengths and a digit: each gives no
    // country, not a nearest match.
    for (const char *unknown : {"", "XX", "C", "1A", "CHE"}) EXPECT_FALSE(CountryList::byCode(unknown)) << unknown;
    // A broken data file gives an empty list, not a crash.
    EXPECT_TRUE(CountryList::fromIsoCodes("{\"3166-1\": 5}").isEmpty());
    EXPECT_TRUE(CountryList::fromIsoCodes("not json").isEmpty());
    // An entry whose code is not a string is skipped alone; the valid one beside it is kept, so
    // the size is 1.
    EXPECT_EQ(CountryList::fromIsoCodes(R"({"3166-1":[{"alpha_2":"CH","name":"Switzerland"},{"alpha_2":7}]})").size(),
              1);
}

TEST(PhoneFieldModel, NumbersKeepDigitsOnlyUpToFifteen)
{
    // Everything but ASCII digits is dropped first and the rest is cut: "+41 79 123-45-67" loses
    // the plus, spaces and dashes and keeps 11 digits, while 19 digits are cut to the first 15.
    const std::vector<std::pair<QString, QString>> cases{
        {"12345678", "12345678"},                   // 8 digits
        {"123456789", "123456789"},                 // 9 digits
        {"+41 79 123-45-67", "41791234567"},        // pasted with signs and spaces
        {"abc", ""},                                // letters
        {"1234567890123456789", "123456789012345"}, // cut at 15
        {QString::fromUtf8("١٢٣"), ""},             // other scripts' digits are not ASCII digits
    };
    for (const auto &[typed, kept] : cases)
        EXPECT_EQ(PhoneFieldModel::filterNumber(typed), kept) << typed.toStdString();
}

class PhoneFieldTest : public ServerUiTest {
protected:
    PhoneField *make(const QString &initialCode, QString number = {})
    {
        // The window is the parent and owns the field; a test that makes several deletes each one
        // itself.
        auto *field = new PhoneField({std::move(number), initialCode}, window.get());
        window->layout()->addWidget(field);
        // Attached before the event loop runs again, so a country settled later is recorded. Every
        // call makes a new spy, and the reports of an earlier field don't carry over.
        reported = std::make_unique<QSignalSpy>(field, &PhoneField::countryChanged);
        field->show();
        return field;
    }
    QString faceText(PhoneField *f) const { return f->findChild<QLabel *>("kxPhoneDialCode")->text(); }
    std::unique_ptr<QSignalSpy> reported;
};

// One way of settling the initial country, with what the field shows and reports for it.
struct PreselectCase {
    const char *name;
    QString initial;   // the caller's code
    QString ipCountry; // what the geolocation service answers
    int ipStatus;
    QString face;       // shown once idle
    QStringList report; // through the country callback
    int lookups;
};

TEST_F(PhoneFieldTest, PreselectsTheCallersOrTheLookedUpCountry)
{
    // Reporting follows its own rule. A given but unknown "XX" is passed on as it is while the
    // face stays at "Country". A looked-up "AQ" has no dial code, so its country code is reported
    // and the face is empty. A lookup without a result reports nothing.
    const std::vector<PreselectCase> cases{
        {"Switzerland given, lower case", "ch", "VN", 200, "+41", {"+41"}, 0},
        {"Switzerland given, upper case", "CH", "VN", 200, "+41", {"+41"}, 0},
        {"unknown country given", "XX", "VN", 200, "Country", {"XX"}, 0},
        {"looked up", "", "VN", 200, "+84", {"+84"}, 1},
        {"lookup finds nothing", "", "", 200, "Country", {}, 1},
        {"lookup fails", "", "VN", 503, "Country", {}, 1},
        {"looked-up country without a dial code reports its code", "", "AQ", 200, "", {"AQ"}, 1},
    };
    for (const PreselectCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Setting the URL to its present value drops the remembered answer. Without it a later row
        // would reuse an earlier country and its lookup count would be 0.
        LocationProvider::setIpServiceUrl(LocationProvider::ipServiceUrl()); // forget the last answer
        es().ipCountryCode = c.ipCountry;
        es().ipStatus = c.ipStatus;
        es().ipLookups = 0;
        PhoneField *field = make(c.initial);
        // The dots are gone again by the time the field is idle, so their visibility is sampled on
        // every model change and latched. With the field as context object the connection ends
        // when the field is deleted, before these locals go.
        bool dotsShown = false;
        QObject::connect(field->model(), &PhoneFieldModel::changed, field,
                         [&] { dotsShown = dotsShown || field->findChild<QWidget *>("kxPhoneLookup")->isVisible(); });
        // Becomes true after a failed or empty lookup too, which is why one wait serves all rows.
        ASSERT_TRUE(waitUntil([&] { return field->model()->preselected(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(dotsShown, c.initial.isEmpty());
        EXPECT_EQ(faceText(field), c.face);
        QStringList report;
        for (const auto &args : *reported) report << args.at(0).toString();
        // Compares the whole list, so a second report of the same country would fail as well.
        EXPECT_EQ(report, c.report);
        EXPECT_EQ(es().ipLookups, c.lookups);
        delete field;
    }
}

TEST_F(PhoneFieldTest, TypingAndPickingReportNumberAndDialCode)
{
    PhoneField *field = make(QStringLiteral("CH"), QStringLiteral("79x"));
    QSignalSpy numbers(field, &PhoneField::numberChanged);
    ASSERT_TRUE(waitUntil([&] { return field->model()->selectedCountry().has_value(); }));
    // The initial number goes through the same filter as typing: "79x" is kept as "79".
    EXPECT_EQ(field->number(), QStringLiteral("79"));
    QLineEdit *number = field->numberField();
    number->setFocus();
    // Moves the cursor behind "79" without selecting, so the keys below append and don't replace.
    number->end(false);
    // The letter is dropped and 17 digits are left to append. With "79" in place 13 more fit into
    // 15, so 1234567890123 is taken and the final 4567 is refused.
    QTest::keyClicks(number, QStringLiteral("1a2345678901234567"));
    EXPECT_EQ(number->text(), QStringLiteral("791234567890123"));
    EXPECT_EQ(field->number(), number->text());
    ASSERT_FALSE(numbers.isEmpty());
    EXPECT_EQ(numbers.last().at(0).toString(), number->text());

    click(field->countryFace());
    ASSERT_TRUE(waitUntil([&] { return inDialog<CountryPicker>("kxCountryPicker") != nullptr; }));
    auto *picker = inDialog<CountryPicker>("kxCountryPicker");
    // Favourites first.
    EXPECT_EQ(picker->filter()->index(0, 0).data(CountryListModel::CodeRole).toString(), QStringLiteral("CH"));
    EXPECT_EQ(picker->filter()->index(1, 0).data(CountryListModel::CodeRole).toString(), QStringLiteral("VN"));
    QTest::keyClicks(picker->searchField(), QStringLiteral("swe"));
    screenshot(window.get(), QStringLiteral("phone_field_picker"));
    // Must hold before row 0 is picked; otherwise the pick would take whichever favourite stands
    // first.
    ASSERT_EQ(picker->filter()->rowCount(), 1);
    picker->pickRow(0);
    // The choice reaches the field through the event loop, so the dial code is waited for. The
    // last report is read because the preselected country has already been reported.
    ASSERT_TRUE(waitUntil([&] { return field->dialCode() == QStringLiteral("+46"); }));
    EXPECT_EQ(reported->last().at(0).toString(), QStringLiteral("+46"));
    EXPECT_EQ(faceText(field), QStringLiteral("+46"));
    EXPECT_EQ(dialog(), nullptr);
    screenshot(field, QStringLiteral("phone_field"));
}

} // namespace
