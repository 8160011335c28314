// Reading records from their JSON text, as the store hands rows back:
// 10,000 objects, 100,000 messages and 10,000 form messages (the chat list
// reads one per form conversation), each time per record beside a plain
// kx::Json parse of the same texts in the same run.
#include "models/form/form_data.h"
#include "models/message_model.h"
#include "models/object_model.h"
#include "platform/json.h"

#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>

namespace {

// Each text is what the model itself writes: toJson output dumped to bytes. readObjects therefore
// reads back the model's own key names and value forms.
std::vector<QByteArray> makeObjects()
{
    std::vector<QByteArray> rows;
    rows.reserve(10000);
    for (int i = 0; i < 10000; ++i) {
        // The index is padded with zeros to twelve digits, so i = 42 ends in 000000000042 and each
        // id keeps the UUID length.
        auto o = kx::ObjectModel::empty(QStringLiteral("6f1c2d3e-0000-4000-8000-%1").arg(i, 12, 10, QChar('0')));
        o->objectTypeID = kx::ObjectTypes::Bucket;
        o->objectOwnerID = QStringLiteral("d3dcc4c3-45e9-4160-bed4-a36be214471d");
        o->name = QStringLiteral("Bucket number %1").arg(i);
        o->description = QStringLiteral("Some words about the object that a person wrote by hand.");
        o->updatedAt = 1765432100000LL + i;
        o->latitude = 52.52 + i * 1e-6;
        o->searchKeywords = QStringList{"one", "two"};
        o->extension = kx::Json{{"LocationAddress", "Main St 1"}};
        rows.push_back(kx::json::dumpBytes(o->toJson()));
    }
    return rows;
}

// Unlike the objects, these are put together key by key, without going through MessageModel. A key
// renamed in the model has to be renamed here too, or the bench reads messages that lack it.
std::vector<QByteArray> makeMessages()
{
    std::vector<QByteArray> rows;
    rows.reserve(100000);
    for (int i = 0; i < 100000; ++i) {
        kx::Json m = kx::Json::object();
        // i % 50 spreads the messages over 50 conversations of 2,000 each. The large base keeps
        // the last group at twelve digits without padding: i = 51 gives 100000000001.
        m["ConversationID"] = "24c0c6ac-101b-460c-b34d-" + std::to_string(100000000000LL + i % 50);
        m["MessageID"] = "969b986d-37c5-4e2e-bc59-" + std::to_string(100000000000LL + i);
        m["SenderID"] = "d3dcc4c3-45e9-4160-bed4-a36be214471d";
        m["Type"] = "Chat";
        m["Event"] = "Info";
        m["TypeID"] = "";
        m["Body"] = "A message of ordinary length, number " + std::to_string(i);
        m["UUID"] = "0e3c1a52-d5f1-11ee-8c90-" + std::to_string(100000000000LL + i);
        m["UnixTime"] = 1765432100000LL + i;
        m["Status"] = "sent";
        // The key is present with a null value, so the reader has to cope with null and not just
        // with a missing key.
        m["AvailableReactions"] = nullptr;
        rows.push_back(kx::json::dumpBytes(m));
    }
    return rows;
}

// A form message of five fields with answers and an action each.
std::vector<QByteArray> makeForms()
{
    std::vector<QByteArray> rows;
    rows.reserve(10000);
    const QLatin1String types[] = {kx::FormTypes::TextBox, kx::FormTypes::SingleChoice, kx::FormTypes::Slider,
                                   kx::FormTypes::DatePicker, kx::FormTypes::HiddenValue};
    for (int i = 0; i < 10000; ++i) {
        kx::FormContainerData form;
        for (const QLatin1String type : types) {
            // Each field gets an object of its own, because the form keeps the shared pointer and
            // the next pass fills in a new item.
            auto item = std::make_shared<kx::FormItemData>(kx::FormItemData::create(type));
            item->formValue = kx::Json(i);
            // An empty value is assigned first because the next line adds the action through it.
            item->actions = kx::ResponseActionData();
            item->actions->add(kx::ResponseActionTypeData::kPostToConversation, QStringLiteral("t%1").arg(i));
            form.formItems.append(item);
        }
        form.reference = QStringLiteral("order %1").arg(i);
        // The message's keys are set on the form's own JSON object, so form and message fields lie
        // side by side at the top level of one text.
        kx::Json m = form.toJson();
        m["MessageID"] = "969b986d-37c5-4e2e-bc59-" + std::to_string(100000000000LL + i);
        m["TypeID"] = std::string(kx::MessageKinds::TypeForm.data());
        m["Body"] = "Form";
        rows.push_back(kx::json::dumpBytes(m));
    }
    return rows;
}

// The rows are built on the first call and the same vector is returned from then on. Objects and
// messages below work the same way, so a first call inside a timed loop would add the building to
// the figure.
const std::vector<QByteArray> &forms()
{
    static const auto rows = makeForms();
    return rows;
}

// The parse is part of the work here, so the time compares directly with parseOnly over the same
// rows. DoNotOptimize keeps the compiler from dropping a result nobody uses. Each container is a
// temporary, so freeing it is timed as well.
void readForms()
{
    for (const QByteArray &row : forms())
        benchmark::DoNotOptimize(kx::FormContainerData::fromJson(kx::json::parse(row)).formItems.size());
}

void BM_ReadForms(benchmark::State &state)
{
    for (auto _ : state) readForms();
    // One iteration reads all the rows, so the item count is iterations times rows: 3 iterations
    // over 10,000 forms count as 30,000 items, from which the library works out a rate per record.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(forms().size()));
}

const std::vector<QByteArray> &objects()
{
    static const auto rows = makeObjects();
    return rows;
}

const std::vector<QByteArray> &messages()
{
    static const auto rows = makeMessages();
    return rows;
}

// The baseline for the three read functions. It calls the same kx::json::parse as they do, so what
// they take beyond it is the cost of building the models.
void parseOnly(const std::vector<QByteArray> &rows)
{
    for (const QByteArray &row : rows) benchmark::DoNotOptimize(kx::json::parse(row));
}

void readObjects()
{
    for (const QByteArray &row : objects()) benchmark::DoNotOptimize(kx::ObjectModel::fromJson(kx::json::parse(row)));
}

void readMessages()
{
    for (const QByteArray &row : messages()) benchmark::DoNotOptimize(kx::MessageModel::fromJson(kx::json::parse(row)));
}

void BM_ParseObjects(benchmark::State &state)
{
    for (auto _ : state) parseOnly(objects());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(objects().size()));
}
// The time shown is for a whole pass over the rows, not for one record, hence milliseconds.
BENCHMARK(BM_ParseObjects)->Unit(benchmark::kMillisecond);

void BM_ReadObjects(benchmark::State &state)
{
    for (auto _ : state) readObjects();
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(objects().size()));
}
BENCHMARK(BM_ReadObjects)->Unit(benchmark::kMillisecond);

void BM_ParseMessages(benchmark::State &state)
{
    for (auto _ : state) parseOnly(messages());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(messages().size()));
}
BENCHMARK(BM_ParseMessages)->Unit(benchmark::kMillisecond);

void BM_ReadMessages(benchmark::State &state)
{
    for (auto _ : state) readMessages();
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(messages().size()));
}
BENCHMARK(BM_ReadMessages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadForms)->Unit(benchmark::kMillisecond);

// Microseconds per record over three runs.
template <typename Fn>
double perRecordUs(Fn fn, size_t records)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 3; ++i) fn();
    // The mean of the three passes, not a median. For example, 60,000,000 ns over 10,000 records
    // is 20,000,000 ns a pass, 2,000 ns a record and so 2.00 us. The record count must not be
    // zero.
    return double(t.nsecsElapsed()) / 3.0 / double(records) / 1000.0;
}

} // namespace

int main(int argc, char **argv)
{
    // Takes the library's own flags out of the arguments. A filter given there limits the
    // registered benchmarks only; the hand-timed table further down is printed regardless.
    benchmark::Initialize(&argc, argv);
    objects(); // made before any timing
    messages();
    forms();
    benchmark::RunSpecifiedBenchmarks();
    // The lambda is there because perRecordUs calls its function without arguments, while
    // readObjects can be passed as it is.
    const double objParse = perRecordUs([] { parseOnly(objects()); }, objects().size());
    const double objRead = perRecordUs(readObjects, objects().size());
    const double msgParse = perRecordUs([] { parseOnly(messages()); }, messages().size());
    const double msgRead = perRecordUs(readMessages, messages().size());
    // The read time includes the parse, so the ratio compares the whole with its part: 2.00 us to
    // parse and 3.00 us to read gives 1.50, meaning the model adds half a parse.
    std::printf("objects  (%zu): kx::Json parse %.2f us/record, parse + ObjectModel %.2f us/record, ratio %.2f\n",
                objects().size(), objParse, objRead, objRead / objParse);
    std::printf("messages (%zu): kx::Json parse %.2f us/record, parse + MessageModel %.2f us/record, ratio %.2f\n",
                messages().size(), msgParse, msgRead, msgRead / msgParse);
    const double formParse = perRecordUs([] { parseOnly(forms()); }, forms().size());
    const double formRead = perRecordUs(readForms, forms().size());
    std::printf("forms    (%zu): kx::Json parse %.2f us/record, parse + FormContainerData %.2f us/record, ratio %.2f\n",
                forms().size(), formParse, formRead, formRead / formParse);
    benchmark::Shutdown();
    return 0;
}
