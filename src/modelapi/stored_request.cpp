/*
 * Turns a request into a snapshot that can be kept as JSON, and reads such a snapshot back.
 * fromRequest() fills the struct and toJson() makes an object of it, while encodedText() skips
 * both and writes the same keys straight into a byte array. On the way back fromJson() reads
 * strictly, with the method's name going through the decoder at the end.
 */
#include "modelapi/stored_request.h"

#include "foundation/json_text.h"
#include "modelapi/answer_fields.h"
#include "modelapi/logging.h"
#include "modelapi/model_api_error.h"

#include "json/compact_writer.h"
#include "json/record_decoders.h"
#include "json/strict_decoder.h"

namespace quillora {

using namespace jsonio;

StoredRequest StoredRequest::fromRequest(const Request &request)
{
    StoredRequest s;
    s.method = request.method();
    s.scheme = request.scheme();
    s.host = request.host();
    s.path = request.path();
    try {
        if (const auto body = request.storedBody())
            s.bodyData = jsonTextFromObject(*body);
    } catch (const ModelApiError &error) {
        qCWarning(lcModelApi).noquote()
            << QStringLiteral("JSONEncoder.requestEncoder 报错:") + error.message();
    }
    return s;
}

QByteArray StoredRequest::encodedText(const Request &request)
{
    return encodedText(request, request.host());
}

QByteArray StoredRequest::encodedText(const Request &request, const QString &host)
{
    QByteArray out;
    json::CompactWriter writer(out);
    // Keys in the order QJsonObject keeps them.
    writer.beginObject();
    // Taken before the key, so a rewind drops the key, the opened string and any part of the body
    // already written, and the object goes on with "host".
    const json::CompactWriter::Mark beforeBody = writer.mark();
    try {
        writer.key(u"bodyData");
        writer.beginString();
        const bool written = request.writeStoredBody(writer);
        writer.endString();
        // Whether there is a body is known only after the string was opened; without the rewind an
        // absent body would read back as an empty one.
        if (!written)
            writer.rewind(beforeBody);
    } catch (const ModelApiError &error) {
        writer.rewind(beforeBody);
        qCWarning(lcModelApi).noquote()
            << QStringLiteral("JSONEncoder.requestEncoder 报错:") + error.message();
    }
    writer.key(u"host");
    writer.string(host);
    writer.key(u"method");
    writer.string(httpMethodName(request.method()));
    writer.key(u"path");
    writer.string(request.path());
    writer.key(u"scheme");
    writer.string(request.scheme());
    writer.endObject();
    return out;
}

QJsonObject StoredRequest::toJson() const
{
    QJsonObject o {{QStringLiteral("method"), httpMethodName(method)},
        {QStringLiteral("scheme"), scheme}, {QStringLiteral("host"), host},
        {QStringLiteral("path"), path}};
    // No body means no key, which reads back as an absent bodyData.
    if (bodyData)
        o.insert(QStringLiteral("bodyData"), *bodyData);
    return o;
}

StoredRequest StoredRequest::fromJson(const QJsonObject &o)
{
    return readStored<StoredRequest>(o);
}

ApiMethod json::StrictCodec<ApiMethod>::decode(const json::WireElement &value, json::KeyForm)
{
    const auto method
        = httpMethodFromName(json::strict::take<QString>(value, json::KeyForm::Stored));
    // This has to throw, since the return below dereferences the optional: "POST" gives Post, a
    // name httpMethodFromName() doesn't know ends here.
    if (!method)
        json::strict::corrupted(QStringLiteral("Invalid method"));
    return *method;
}

} // namespace quillora

// Made once here for every file that decodes or writes these.
QUILLORA_JSON_RECORD(quillora::StoredRequest)
