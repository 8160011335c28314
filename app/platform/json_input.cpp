#include "platform/json_input.h"

#include "platform/json.h"
#include "platform/input_limits.h"

#include <cstring>
#include <memory>
#include <unordered_map>
#include <limits>
#include <vector>

namespace kx::jsoninput {
namespace {

class LimitError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Builds the value as nlohmann's own reader would (a repeated key keeps its
// first place and takes the last value), with two differences: input beyond
// the limits is refused before it is built, so no later walk meets it; and a
// key is appended without searching the whole map (an index of the keys is
// kept once a map grows), so one large map costs linear, not quadratic, time.
class LimitedSax {
public:
    // `maxKeys` 0: any number of keys.
    LimitedSax(Json &result, int maxDepth, int maxKeys)
        : m_root(result)
        , m_maxDepth(maxDepth)
        , m_maxKeys(maxKeys)
    {}

    bool null() { return add(Json(nullptr)); }
    bool boolean(bool v) { return add(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return add(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v)
    {
        if (v > Json::number_unsigned_t(std::numeric_limits<Json::number_integer_t>::max()))
            return add(Json(Json::number_float_t(v)));
        return add(Json(v));
    }
    bool number_float(Json::number_float_t v, const Json::string_t &) { return add(Json(v)); }
    bool string(Json::string_t &v) { return add(Json(std::move(v))); }
    bool binary(Json::binary_t &v) { return add(Json::binary(std::move(v))); }
    bool start_object(std::size_t)
    {
        enter(put(Json::object()));
        return true;
    }
    bool key(Json::string_t &k)
    {
        Open &open = m_open.back();
        auto &entries = open.value->get_ref<Json::object_t &>();
        if (++open.keys > m_maxKeys && m_maxKeys > 0)
            throw LimitError("more than " + std::to_string(m_maxKeys) + " keys in one object");
        if (open.index) {
            auto [at, added] = open.index->try_emplace(k, entries.size());
            if (!added) {
                m_slot = &(entries.begin() + std::ptrdiff_t(at->second))->second;
                return true;
            }
        } else {
            for (auto &entry : entries) {
                if (entry.first != k) continue;
                m_slot = &entry.second;
                return true;
            }
        }
        entries.emplace_back(std::move(k), nullptr);
        m_slot = &entries.back().second;
        if (!open.index && entries.size() >= kIndexFrom) {
            open.index = std::make_unique<std::unordered_map<std::string, std::size_t>>();
            std::size_t i = 0;
            for (const auto &entry : entries) open.index->emplace(entry.first, i++);
        }
        return true;
    }
    bool end_object()
    {
        m_open.pop_back();
        return true;
    }
    bool start_array(std::size_t)
    {
        enter(put(Json::array()));
        return true;
    }
    bool end_array()
    {
        m_open.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &e) { throw e; }

private:
    static constexpr std::size_t kIndexFrom = 32;

    struct Open {
        Json *value;
        int keys = 0;
        std::unique_ptr<std::unordered_map<std::string, std::size_t>> index; // maps that grew large
    };

    // Places a value where the document is at; the place of a container
    // stays put while it is open (only the innermost container grows).
    Json *put(Json &&v)
    {
        if (m_open.empty()) {
            m_root = std::move(v);
            return &m_root;
        }
        Json *container = m_open.back().value;
        if (container->is_array()) {
            auto &items = container->get_ref<Json::array_t &>();
            items.push_back(std::move(v));
            return &items.back();
        }
        *m_slot = std::move(v);
        return m_slot;
    }
    bool add(Json &&v)
    {
        put(std::move(v));
        return true;
    }

    void enter(Json *container)
    {
        if (int(m_open.size()) >= m_maxDepth)
            throw LimitError("nested deeper than " + std::to_string(m_maxDepth) + " levels");
        m_open.push_back(Open{container, 0, nullptr});
    }

    Json &m_root;
    const int m_maxDepth;
    const int m_maxKeys;
    std::vector<Open> m_open;
    Json *m_slot = nullptr; // the value of the last key
};

} // namespace

Json parseText(QByteArrayView utf8)
{
    // The reader takes a NUL byte for the end of the text; in JSON it can only be junk.
    if (!utf8.isEmpty() && std::memchr(utf8.data(), 0, size_t(utf8.size())))
        throw KxException(QStringLiteral("invalid JSON: a NUL byte in the text"));
    Json result;
    LimitedSax sax(result, limits::kJsonMaxDepth, limits::kJsonMaxKeysPerObject);
    try {
        const auto *begin = utf8.data();
        Json::sax_parse(begin, begin + utf8.size(), &sax, nlohmann::detail::input_format_t::json, true, false);
    } catch (const Json::exception &e) {
        // The reader quotes what it read last: a huge token must not become a huge message.
        throw KxException("invalid JSON: " + std::string(e.what()).substr(0, 300));
    } catch (const LimitError &e) {
        throw KxException(std::string("invalid JSON: ") + e.what());
    }
    return result;
}

Json decodeCbor(QByteArrayView bytes)
{
    Json result;
    // The store reads back what the app wrote from input read under the text
    // limits, with its own keys and levels added: only the nesting is bounded.
    LimitedSax sax(result, limits::kStoredJsonMaxDepth, 0);
    try {
        const auto *begin = reinterpret_cast<const std::uint8_t *>(bytes.data());
        Json::sax_parse(begin, begin + bytes.size(), &sax, nlohmann::detail::input_format_t::cbor, true);
    } catch (const Json::exception &e) {
        throw KxException(QStringLiteral("box record malformed: %1").arg(QString::fromUtf8(e.what())));
    } catch (const LimitError &e) {
        throw KxException(QStringLiteral("box record malformed: %1").arg(QString::fromUtf8(e.what())));
    }
    return result;
}

} // namespace kx::jsoninput

namespace kx::json {

void requireObject(const Json &value, std::string_view what)
{
    if (!value.is_object()) throw JsonTypeError(what, "object", value);
}

} // namespace kx::json
