/*
 * Decodes face-swap tasks from server JSON, supplies the texts and symbols for their states, and
 * derives addresses for other image sizes. Status names go through the enum table in the header,
 * so reading and writing share one spelling. A task is born with a fresh ID, and fromServer makes
 * sure it still has a usable one after decoding.
 */
#include "server/face_task.h"

#include "json/record_decoders.h"
#include <QCoreApplication>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>

namespace quillora {

namespace {
QString freshTaskID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}
} // namespace

QString rawValue(FaceTaskStatus status)
{
    return json::toJsonValue(status).toString();
}

std::optional<FaceTaskStatus> faceTaskStatusFromRaw(const QString &raw)
{
    return RawTextForm<FaceTaskStatus>::fromText(raw);
}

QString title(FaceTaskStatus status)
{
    switch (status) {
    case FaceTaskStatus::processing:
        return QCoreApplication::translate("FaceTask", "处理中");
    case FaceTaskStatus::success:
        return QCoreApplication::translate("FaceTask", "完成");
    case FaceTaskStatus::fail:
        return QCoreApplication::translate("FaceTask", "失败");
    }
    // Reached only by a value outside the enum; having no default label lets the compiler warn
    // when a new status lacks a case.
    return {};
}

QString symbolName(FaceTaskStatus status)
{
    switch (status) {
    case FaceTaskStatus::processing:
        return QStringLiteral("hourglass");
    case FaceTaskStatus::success:
        return QStringLiteral("checkmark.circle.fill");
    case FaceTaskStatus::fail:
        return QStringLiteral("xmark.circle.fill");
    }
    return {};
}

QString faceSwapRefusalText(const std::optional<QString> &reason)
{
    // A reason of only spaces counts as none; any other is shown untrimmed.
    const QString why = reason && !reason->trimmed().isEmpty()
        ? *reason
        : QCoreApplication::translate("FaceTask", "请求失败");
    return QCoreApplication::translate("FaceTask", "❌ 出错啦！") + why;
}

FaceTask::FaceTask()
    : ID(freshTaskID())
{
}

std::optional<FaceTask> FaceTask::fromServer(const QJsonValue &value)
{
    auto task = decodeServer<FaceTask>(value);
    // Without an ID text the task keeps the fresh one it was made with.
    if (task && !value.toObject().value(QLatin1String("ID")).isString())
        task->ID = freshTaskID();
    return task;
}

std::optional<QUrl> imageVariant(const QUrl &url, const QString &variant)
{
    if (!url.isValid())
        return std::nullopt;
    static const QRegularExpression segment(QStringLiteral("/(?:(?:thumbnail|medium|public))?$"));
    static const QRegularExpression known(QStringLiteral("/(?:thumbnail|medium|public)$"));
    // The encoded form keeps escapes such as %2F intact, and the strict setPath below expects them
    // that way.
    QString path = url.path(QUrl::FullyEncoded);
    // Without this, "/a/b/" would become "/a/b//medium" instead of "/a/b/medium".
    if (path.endsWith(u'/'))
        path.chop(1);
    // With the variant "/medium", "/a/public" becomes "/a/medium", while "/a/b" becomes
    // "/a/b/medium".
    if (known.match(path).hasMatch())
        path.replace(segment, variant);
    else
        path += variant;
    // Copying the address first keeps its host, query and fragment; only the path changes.
    QUrl out = url;
    out.setPath(path, QUrl::StrictMode);
    if (!out.isValid())
        return std::nullopt;
    return out;
}

} // namespace quillora

// Made once here for every file that decodes or writes these.
QUILLORA_JSON_RECORD(quillora::FaceTask)
