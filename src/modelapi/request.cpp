/*
 * Supplies what model API requests share: method names, header lookup, client settings,
 * authorisation headers, the default host and the pieces of a multipart body.
 * Configuration::headers() and Request::host() ask the settings on each call rather than keeping a
 * copy. A multipart body is put together in order: file and field parts first, all with one
 * boundary, then appendMultipartEnd() once.
 */
#include "modelapi/request.h"

#include "foundation/deployment.h"
#include "foundation/settings_key.h"
#include "foundation/settings_keys.h"
#include "modelapi/settings_keys.h"
#include "platform/secret_store.h"

namespace quillora {

QString httpMethodName(ApiMethod method)
{
    switch (method) {
    case ApiMethod::Get:
        return QStringLiteral("GET");
    case ApiMethod::Post:
        return QStringLiteral("POST");
    case ApiMethod::Put:
        return QStringLiteral("PUT");
    case ApiMethod::Patch:
        return QStringLiteral("PATCH");
    case ApiMethod::Delete:
        return QStringLiteral("DELETE");
    case ApiMethod::Head:
        return QStringLiteral("HEAD");
    }
    return {};
}

std::optional<ApiMethod> httpMethodFromName(const QString &name)
{
    // Inverts httpMethodName by trying each method, so the two cannot disagree on spelling. A
    // method added to the enum must join this list too, or its name reads as nullopt. The match is
    // case-sensitive: "get" finds nothing.
    for (ApiMethod m : {ApiMethod::Get, ApiMethod::Post, ApiMethod::Put, ApiMethod::Patch,
             ApiMethod::Delete, ApiMethod::Head}) {
        if (httpMethodName(m) == name)
            return m;
    }
    return std::nullopt;
}

std::optional<QByteArray> headerValue(const HeaderList &headers, QByteArrayView name)
{
    for (const auto &[key, value] : headers) {
        // The first match wins when a name repeats; later values are ignored.
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

namespace modelapi_settings {

bool relayModeByDefault(const Deployment &deployment)
{
    return !deployment.apiRelayHost.isEmpty();
}

const SettingsKey<bool> &relayModeKey()
{
    // A build without a relay host starts in own-key mode: relay mode could only fail there.
    static const SettingsKey<bool> key(
        QStringLiteral("use_azure_api"), relayModeByDefault(Deployment::current()));
    return key;
}

bool ownKeyMissing()
{
    // Relay mode authorises with the user's token, so an absent key is not reported as missing
    // there.
    if (relayMode())
        return false;
    // A host of one's own (a local model server) may need no key; the public API does.
    const std::optional<QString> host = customHost();
    if (host && !host->trimmed().isEmpty())
        return false;
    const std::optional<QString> key = keys::openAiApiKey().value();
    // A key of nothing but spaces counts as missing, like one that was never set.
    return !key || key->trimmed().isEmpty();
}

const SettingsKey<std::optional<QString>> &customHostKey()
{
    static const SettingsKey<std::optional<QString>> key(
        QStringLiteral("customHost"), std::nullopt);
    return key;
}

bool relayMode()
{
    return relayModeKey().value();
}

std::optional<QString> customHost()
{
    return customHostKey().value();
}

std::optional<QString> userToken()
{
    return SecretStore::shared().value(QStringLiteral("currentQuilloraUserToken"));
}

} // namespace modelapi_settings

HeaderList Configuration::headers(bool relayMode) const
{
    HeaderList out;
    if (relayMode) {
        // Without a stored token the relay request carries no Authorization header at all; the
        // user's own key is not sent in its place.
        if (const auto token = modelapi_settings::userToken())
            out.append(qMakePair(QByteArray("Authorization"), "Bearer " + token->toUtf8()));
        out.append(qMakePair(QByteArray("content-type"), QByteArray("application/json")));
        return out;
    }
    out.append(qMakePair(QByteArray("Authorization"), "Bearer " + apiKey.toUtf8()));
    // An organization that is set but empty is left out, so no header goes out with a blank value.
    if (organization && !organization->isEmpty())
        out.append(qMakePair(QByteArray("OpenAI-Organization"), organization->toUtf8()));
    return out;
}

HeaderList Configuration::headers() const
{
    return headers(modelapi_settings::relayMode());
}

QString Request::host() const
{
    const auto custom = modelapi_settings::customHost();
    if (custom && !custom->isEmpty())
        return *custom;
    return QString::fromLatin1(kPublicModelApiHost);
}

bool Request::writeStoredBody(json::CompactWriter &writer) const
{
    // The body is complete before the writer is touched, so a throw from storedBody() leaves no
    // partial output. This default builds the whole value first; JsonBodyRequest overrides it to
    // let a body write itself.
    const std::optional<QJsonValue> body = storedBody();
    if (!body)
        return false;
    writer.value(*body);
    return true;
}

HeaderList Request::headers() const
{
    return {qMakePair(QByteArray("Content-Type"), QByteArray("application/json"))};
}

namespace {

// A quote or a line break in a part's name would end its header line early and let the text
// write headers of its own; they are percent-escaped as browsers do.
QByteArray headerSafe(const QString &text)
{
    // A name such as a"b becomes a%22b. A percent sign already in the text stays as it is, so the
    // escaping cannot be reversed with certainty.
    QByteArray out = text.toUtf8();
    out.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return out;
}

} // namespace

QByteArray multipartFilePart(const QString &name, const QString &filename, const QByteArray &data,
    const QString &mimeType, const QString &boundary)
{
    QByteArray out;
    out += "--" + boundary.toUtf8() + "\r\n";
    out += "Content-Disposition: form-data; name=\"" + headerSafe(name) + "\"; filename=\""
        + headerSafe(filename) + "\"\r\n";
    out += "Content-Type: " + headerSafe(mimeType) + "\r\n";
    // The blank line ends the part's headers; everything after it is content.
    out += "\r\n";
    out += data;
    // This line break belongs to the delimiter that follows, not to the data, and puts the next
    // boundary at the start of a line.
    out += "\r\n";
    return out;
}

QByteArray multipartFieldPart(const QString &name, const QString &value, const QString &boundary)
{
    QByteArray out;
    out += "--" + boundary.toUtf8() + "\r\n";
    out += "Content-Disposition: form-data; name=\"" + headerSafe(name) + "\"\r\n";
    out += "Content-Type: text/plain; charset=utf-8\r\n";
    out += "\r\n";
    // The value is content, not a header, so its quotes and line breaks go in unchanged, unlike
    // the name above.
    out += value.toUtf8();
    out += "\r\n";
    return out;
}

QByteArray appendMultipartEnd(const QString &boundary, QByteArray &buffer)
{
    // For boundary "AB" this adds "--AB--"; the trailing dashes mark the end. It relies on the
    // last part having ended with CR LF. The caller's buffer is changed as well as returned, so a
    // second call would add a second marker.
    buffer += "--" + boundary.toUtf8() + "--";
    return buffer;
}

} // namespace quillora
