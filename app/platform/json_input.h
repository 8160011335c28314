#pragma once
// The one way JSON from outside becomes a Json value: JSON text (frames, REST
// answers, the server configuration) is read under the limits of
// input_limits.h. Deeper nesting, too many keys in an object, or a NUL byte in
// JSON text make the input malformed; an integer that does not fit in 64
// signed bits is read as a floating-point number, so an integer reader refuses
// it as the wrong type. The store's CBOR records are read the same way under
// the store's limit, so whatever was taken in reads back.
#include "platform/json_fwd.h"

#include <QByteArrayView>

namespace kx::jsoninput {

// Throws KxException ("invalid JSON: ...") on malformed or over-limit text.
Json parseText(QByteArrayView utf8);
// Exactly one CBOR item; throws KxException ("box record malformed: ...").
Json decodeCbor(QByteArrayView bytes);

} // namespace kx::jsoninput

namespace kx::json {

// A record reader's input: a map. Anything else, null too, throws
// JsonTypeError naming `what`: a document that is null is no record. Where an
// absent nested record stands for an empty one, the caller says so.
void requireObject(const Json &value, std::string_view what);

} // namespace kx::json
