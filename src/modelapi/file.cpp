/*
 * Lists, uploads, deletes and fetches files over the "/v1/files" endpoints. Each FileProvider
 * method builds its request and awaits the handler; all but retrieveContent go through
 * performFirst, which decodes the answer and fails when it holds no value. Uploads are multipart
 * bodies, while requests about one file carry only a path.
 */
#include "modelapi/file.h"

#include "modelapi/answer_fields.h"
#include "modelapi/record_body.h"

#include "json/record_writer.h"
#include "json/strict_decoder.h"
#include <QUrl>

namespace quillora {

using namespace jsonio;

QJsonObject File::toJson(KeyStyle style) const
{
    return recordToJson(*this, style);
}

File File::fromJson(const QJsonObject &object)
{
    return readStored<File>(object);
}

File File::fromWire(QByteArrayView bytes)
{
    return readAnswer<File>(bytes);
}

ListFilesResponse ListFilesResponse::fromWire(QByteArrayView bytes)
{
    return readAnswer<ListFilesResponse>(bytes);
}

DeleteFileResponse DeleteFileResponse::fromWire(QByteArrayView bytes)
{
    return readAnswer<DeleteFileResponse>(bytes);
}

// The id is encoded before the suffix is joined, so only the suffix keeps its slash: "a/b" with
// "/content" gives "/v1/files/a%2Fb/content". The encoded id is plain ASCII, so fromLatin1 loses
// nothing.
FileIdRequest::FileIdRequest(const QString &id, QLatin1String suffix)
    : m_path(
        QStringLiteral("/v1/files/") + QString::fromLatin1(QUrl::toPercentEncoding(id)) + suffix)
{
}

UploadFileRequest UploadFileRequest::make(
    const QByteArray &file, const QString &fileName, File::Purpose purpose)
{
    // Made first because its boundary has to separate every part; finishBody comes last, once both
    // parts are in place.
    UploadFileRequest r;
    QByteArray parts = multipartFilePart(
        QStringLiteral("file"), fileName, file, QStringLiteral("application/json"), r.boundary);
    parts += multipartFieldPart(
        QStringLiteral("purpose"), json::toJsonValue(purpose).toString(), r.boundary);
    r.finishBody(std::move(parts));
    return r;
}

UploadFileRequest UploadFileRequest::fromBody(std::optional<QByteArray> bytes)
{
    return fromFinishedBytes<UploadFileRequest>(std::move(bytes));
}

QCoro::Task<ListFilesResponse> FileProvider::list() const
{
    const ListFilesRequest request;
    // The inherited perform() is bound to UploadFileRequest and File by FilesUploadPair, so other
    // exchanges name their result type through performFirst.
    co_return co_await performFirst<ListFilesResponse>(requestHandler, request);
}

QCoro::Task<File> FileProvider::upload(
    const QByteArray &file, const QString &fileName, File::Purpose purpose) const
{
    const UploadFileRequest request = UploadFileRequest::make(file, fileName, purpose);
    co_return co_await performFirst<File>(requestHandler, request);
}

QCoro::Task<DeleteFileResponse> FileProvider::delete_(const QString &id) const
{
    const DeleteFileRequest request(id);
    co_return co_await performFirst<DeleteFileResponse>(requestHandler, request);
}

QCoro::Task<File> FileProvider::retrieve(const QString &id) const
{
    const RetrieveFileRequest request(id);
    co_return co_await performFirst<File>(requestHandler, request);
}

QCoro::Task<QByteArray> FileProvider::retrieveContent(const QString &id) const
{
    const RetrieveFileContentRequest request(id);
    // The body is taken raw, with no JSON decoding and no requireAnyValue, so this method itself
    // does not treat an empty body as a failure.
    WholeAnswer answer = co_await requestHandler.performWhole(request);
    co_return std::move(answer.body);
}

} // namespace quillora

// Made once here for every file that decodes or writes these.
QUILLORA_JSON_WRITABLE(quillora::File)
