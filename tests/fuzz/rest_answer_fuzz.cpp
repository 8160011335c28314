// A REST answer body as the provider takes it: the result envelope, the error
// text, and the shape check the endpoint operations run on its data.
#include "fuzz_target.h"

#include "providers/api/answer_shape.h"
#include "providers/api/api_result.h"
#include "providers/api/reply_limits.h"

namespace {

using kx::answer::Field;
using kx::answer::Kind;

// The keys and kinds of the endpoint tables, and one of each other kind.
constexpr Field kFields[] = {
    {"Document", Kind::Map},          {"Documents", Kind::MapList}, {"AuthToken", Kind::Text},
    {"AccSettings", Kind::TextOrMap}, {"IsNewUser", Kind::Bool},    {"OwningAccounts", Kind::MapList},
    {"AuthAccount", Kind::Map},       {"Total", Kind::Int},         {"Items", Kind::List},
};

void fuzzRestAnswer(const std::uint8_t *data, std::size_t size)
{
    using namespace kx;
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)errorBodyText(body);
    APIResult result;
    try {
        result = APIResult::fromJson(json::parse(body));
    } catch (const KxException &) {
        return;
    }
    APIResult checked = answer::check(result, kFields);
    (void)checked.getError();
    (void)result.getError();
    for (const Field &f : kFields) (void)answer::fault(result.data, std::span<const Field>(&f, 1));
}

} // namespace

KX_FUZZ_TARGET(rest_answer, fuzzRestAnswer)
