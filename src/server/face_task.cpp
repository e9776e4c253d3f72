#include "server/face_task.h"

#include "server/date_transforms.h"
#include "server/json_fields.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>

namespace quillora {

QString rawValue(FaceTaskStatus status)
{
    switch (status) {
    case FaceTaskStatus::processing:
        return QStringLiteral("processing");
    case FaceTaskStatus::success:
        return QStringLiteral("success");
    case FaceTaskStatus::fail:
        return QStringLiteral("fail");
    }
    return {};
}

std::optional<FaceTaskStatus> faceTaskStatusFromRaw(const QString &raw)
{
    for (auto s : {FaceTaskStatus::processing, FaceTaskStatus::success, FaceTaskStatus::fail}) {
        if (raw == rawValue(s))
            return s;
    }
    return std::nullopt;
}

QString title(FaceTaskStatus status)
{
    switch (status) {
    case FaceTaskStatus::processing:
        return QStringLiteral("处理中");
    case FaceTaskStatus::success:
        return QStringLiteral("完成");
    case FaceTaskStatus::fail:
        return QStringLiteral("失败");
    }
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

FaceTask::FaceTask()
    : ID(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
{
}

std::optional<FaceTask> FaceTask::fromServer(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    FaceTask task;
    if (const auto id = jsonfields::text(o, "ID"))
        task.ID = *id;
    task.UserID = jsonfields::text(o, "UserID");
    task.Source = jsonfields::url(o, "Source");
    task.TargetURL = jsonfields::url(o, "TargetURL");
    if (const auto status = jsonfields::text(o, "TaskStatus"))
        task.TaskStatus = faceTaskStatusFromRaw(*status);
    task.OutputURL = jsonfields::url(o, "OutputURL");
    task.CreatedTime = ISO8601NormalDateTransform().fromJson(o.value(QLatin1String("CreatedTime")));
    task.Duration = jsonfields::number(o, "Duration");
    return task;
}

std::optional<QUrl> imageVariant(const QUrl &url, const QString &variant)
{
    if (!url.isValid())
        return std::nullopt;
    static const QRegularExpression segment(QStringLiteral("/(?:(?:thumbnail|medium|public))?$"));
    static const QRegularExpression known(QStringLiteral("/(?:thumbnail|medium|public)$"));
    QString path = url.path(QUrl::FullyEncoded);
    if (path.endsWith(u'/'))
        path.chop(1);
    if (known.match(path).hasMatch())
        path.replace(segment, variant);
    else
        path += variant;
    QUrl out = url;
    out.setPath(path, QUrl::StrictMode);
    if (!out.isValid())
        return std::nullopt;
    return out;
}

} // namespace quillora
