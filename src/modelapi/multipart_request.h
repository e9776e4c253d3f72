#pragma once

#include "modelapi/request.h"

namespace quillora {

struct StoredRequest;

// A request whose typed body is a finished multipart/form-data body (raw bytes), sent exactly
// as built under the one Content-Type that names its boundary.
class MultipartRequest : public Request
{
public:
    std::optional<QByteArray> bodyData;
    std::optional<QByteArray> body;
    // Drawn when the value is made: a new UUID, upper case, 36 characters.
    QString boundary;

    MultipartRequest();

    // "multipart/form-data; boundary=…", in place of the JSON content type.
    [[nodiscard]] HeaderList headers() const override;
    [[nodiscard]] std::optional<QByteArray> encodedBody() const override { return body; }
    [[nodiscard]] bool hasBodyData() const override { return bodyData.has_value(); }
    // The bytes go out unchanged, never as JSON.
    [[nodiscard]] std::optional<QByteArray> jsonBody() const override { return bodyData; }
    // A JSON string of the bytes in Base64.
    [[nodiscard]] std::optional<QJsonValue> storedBody() const override;

    // The boundary finished bytes declare: the text between a leading "--" and the first CR LF.
    // nullopt when the bytes do not start that way. Throws ModelApiError (InvalidValue) when the
    // text is no boundary (1 to 70 characters of RFC 2046's set), so stored bytes cannot write a
    // header of their own.
    [[nodiscard]] static std::optional<QString> declaredBoundary(const QByteArray &bytes);

protected:
    // The request from finished bytes (a bot's stored request): they become the typed and the
    // prepared body, and the boundary they begin with becomes the request's. No bytes: no body.
    template<class R> [[nodiscard]] static R fromFinishedBytes(std::optional<QByteArray> bytes)
    {
        R request;
        request.setFinishedBytes(std::move(bytes));
        return request;
    }
    void setFinishedBytes(std::optional<QByteArray> bytes);
    // Ends a body built part by part with this request's boundary and takes it as both bodies.
    void finishBody(QByteArray parts);
};

// The bytes of a multipart request a bot stored (its body as a JSON string of Base64);
// nullopt when it stored none or the text is not that.
[[nodiscard]] std::optional<QByteArray> storedMultipartBytes(const StoredRequest &stored);

} // namespace quillora
