#pragma once

#include "modelapi/handler_provider.h"
#include "modelapi/multipart_request.h"

#include "json/decoder_traits.h"
#include "json/field.h"
#include <QDateTime>
#include <array>

namespace quillora {

// The record of an uploaded file.
struct File
{
    enum class Purpose { fineTune, answers, search, classifications };

    QString id;
    qint64 bytes = 0;
    QDateTime createdAt; // UTC; "created_at", seconds since 1970
    QString filename;
    QString object;
    std::optional<QString> owner;
    Purpose purpose = Purpose::fineTune;

    [[nodiscard]] QJsonObject toJson(jsonio::KeyStyle style = jsonio::KeyStyle::Stored) const;
    // A purpose other than the four is refused. Both throw JsonReadError naming the key.
    [[nodiscard]] static File fromJson(const QJsonObject &object);
    [[nodiscard]] static File fromWire(QByteArrayView bytes);

    static constexpr auto fields = std::tuple {
        json::field("id", &File::id).require(),
        json::field("bytes", &File::bytes).require(),
        json::field("createdAt", &File::createdAt)
            .date(json::DateFormat::SecondsSince1970)
            .require(),
        json::field("filename", &File::filename).require(),
        json::field("object", &File::object).require(),
        json::field("owner", &File::owner),
        json::field("purpose", &File::purpose).require(),
    };
};

template<> struct json::EnumTable<File::Purpose>
{
    static constexpr std::array values {std::pair {File::Purpose::fineTune, "fine-tune"},
        std::pair {File::Purpose::answers, "answers"}, std::pair {File::Purpose::search, "search"},
        std::pair {File::Purpose::classifications, "classifications"}};
    static constexpr const char *name = "Purpose";
};

struct ListFilesResponse
{
    QList<File> data;

    [[nodiscard]] static ListFilesResponse fromWire(QByteArrayView bytes);

    static constexpr auto fields
        = std::tuple {json::field("data", &ListFilesResponse::data).require()};
};

struct DeleteFileResponse
{
    QString id;
    QString object;
    bool deleted = false;

    [[nodiscard]] static DeleteFileResponse fromWire(QByteArrayView bytes);

    static constexpr auto fields = std::tuple {
        json::field("id", &DeleteFileResponse::id).require(),
        json::field("object", &DeleteFileResponse::object).require(),
        json::field("deleted", &DeleteFileResponse::deleted).require(),
    };
};

// "GET" "/v1/files".
class ListFilesRequest : public BodilessRequest
{
public:
    [[nodiscard]] ApiMethod method() const override { return ApiMethod::Get; }
    [[nodiscard]] QString path() const override { return QStringLiteral("/v1/files"); }
};

// The requests about one file: "/v1/files/" followed by its id as one percent-encoded segment
// (so an id cannot reach another path), and a suffix. The default request has an empty path.
class FileIdRequest : public BodilessRequest
{
public:
    [[nodiscard]] QString path() const override { return m_path; }

protected:
    FileIdRequest() = default;
    FileIdRequest(const QString &id, QLatin1String suffix);

private:
    QString m_path;
};

// "GET" "/v1/files/<id>".
class RetrieveFileRequest : public FileIdRequest
{
public:
    RetrieveFileRequest() = default;
    explicit RetrieveFileRequest(const QString &id)
        : FileIdRequest(id, {})
    {
    }
    [[nodiscard]] ApiMethod method() const override { return ApiMethod::Get; }
};

// "GET" "/v1/files/<id>/content".
class RetrieveFileContentRequest : public FileIdRequest
{
public:
    RetrieveFileContentRequest() = default;
    explicit RetrieveFileContentRequest(const QString &id)
        : FileIdRequest(id, QLatin1String("/content"))
    {
    }
    [[nodiscard]] ApiMethod method() const override { return ApiMethod::Get; }
};

// "DELETE" "/v1/files/<id>".
class DeleteFileRequest : public FileIdRequest
{
public:
    DeleteFileRequest() = default;
    explicit DeleteFileRequest(const QString &id)
        : FileIdRequest(id, {})
    {
    }
    [[nodiscard]] ApiMethod method() const override { return ApiMethod::Delete; }
};

// "POST" "/v1/files": the file part "file" (always labelled "application/json") and the field
// "purpose".
class UploadFileRequest : public MultipartRequest
{
public:
    UploadFileRequest() = default;

    [[nodiscard]] static UploadFileRequest make(
        const QByteArray &file, const QString &fileName, File::Purpose purpose);
    // From finished bytes. Throws ModelApiError (InvalidValue) for bytes that declare no valid
    // boundary.
    [[nodiscard]] static UploadFileRequest fromBody(std::optional<QByteArray> bytes);

    [[nodiscard]] ApiMethod method() const override { return ApiMethod::Post; }
    [[nodiscard]] QString path() const override { return QStringLiteral("/v1/files"); }
};

struct FilesUploadPair
{
    using Request = UploadFileRequest;
    using Result = File;
};

// The file endpoints, for a caller that holds a request handler. Each operation fails with
// ModelApiError (NoValue) when the answer holds no value of its type.
class FileProvider : public HandlerProvider<FilesUploadPair>
{
public:
    using HandlerProvider::HandlerProvider;

    [[nodiscard]] QCoro::Task<ListFilesResponse> list() const;
    [[nodiscard]] QCoro::Task<File> upload(
        const QByteArray &file, const QString &fileName, File::Purpose purpose) const;
    [[nodiscard]] QCoro::Task<DeleteFileResponse> delete_(const QString &id) const;
    [[nodiscard]] QCoro::Task<File> retrieve(const QString &id) const;
    // The file's bytes exactly as the server sent them.
    [[nodiscard]] QCoro::Task<QByteArray> retrieveContent(const QString &id) const;
};

} // namespace quillora
