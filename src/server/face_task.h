#pragma once

#include "server/server_date.h"
#include "server/server_json.h"

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QUrl>
#include <optional>

namespace quillora {

enum class FaceTaskStatus { processing, success, fail };
QString rawValue(FaceTaskStatus status);
// Exact comparison; any other text is no status.
std::optional<FaceTaskStatus> faceTaskStatusFromRaw(const QString &raw);
// The label shown for a status ("处理中", "完成", "失败") and its symbol name.
QString title(FaceTaskStatus status);
QString symbolName(FaceTaskStatus status);
// The banner of a refused face-swap task: the server's reason, or a generic failure when it gave
// none, so the banner never ends after its heading.
QString faceSwapRefusalText(const std::optional<QString> &reason);

} // namespace quillora

template<> struct quillora::json::EnumTable<quillora::FaceTaskStatus>
{
    static constexpr std::array values {std::pair {FaceTaskStatus::processing, "processing"},
        std::pair {FaceTaskStatus::success, "success"}, std::pair {FaceTaskStatus::fail, "fail"}};
};

namespace quillora {

// One face-swap task as the server lists it.
struct FaceTask
{
    QString ID; // a fresh UUID text when the server gives none
    std::optional<QString> UserID;
    std::optional<QUrl> Source;
    std::optional<QUrl> TargetURL;
    ServerEnum<FaceTaskStatus> TaskStatus;
    std::optional<QUrl> OutputURL;
    PlainServerDate CreatedTime;
    std::optional<double> Duration;

    static constexpr auto fields = std::tuple {
        serverField("ID", &FaceTask::ID),
        serverField("UserID", &FaceTask::UserID),
        serverField("Source", &FaceTask::Source),
        serverField("TargetURL", &FaceTask::TargetURL),
        serverField("TaskStatus", &FaceTask::TaskStatus),
        serverField("OutputURL", &FaceTask::OutputURL),
        serverField("CreatedTime", &FaceTask::CreatedTime),
        serverField("Duration", &FaceTask::Duration),
    };

    FaceTask();

    [[nodiscard]] const QString &id() const { return ID; }
    [[nodiscard]] bool isProcessing() const { return TaskStatus == FaceTaskStatus::processing; }

    static std::optional<FaceTask> fromServer(const QJsonValue &value);

    // Equal when ID, OutputURL, TaskStatus and Duration are.
    friend bool operator==(const FaceTask &a, const FaceTask &b)
    {
        return a.ID == b.ID && a.OutputURL == b.OutputURL && a.TaskStatus == b.TaskStatus
            && a.Duration == b.Duration;
    }
};

// This address with its last path segment replaced by a size variant ("/thumbnail", "/medium",
// "/public") when it already is one, else with the variant appended.
std::optional<QUrl> imageVariant(const QUrl &url, const QString &variant);
inline std::optional<QUrl> thumbnailVariantURL(const QUrl &url)
{
    return imageVariant(url, QStringLiteral("/thumbnail"));
}
inline std::optional<QUrl> mediumVariantURL(const QUrl &url)
{
    return imageVariant(url, QStringLiteral("/medium"));
}
inline std::optional<QUrl> publicVariantURL(const QUrl &url)
{
    return imageVariant(url, QStringLiteral("/public"));
}

} // namespace quillora
