#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

namespace quillora {

// One local image of an upload batch. Shared with the caller: the upload writes remoteURL in
// place, so the caller sees the result in its own objects.
struct AvatarDataModel
{
    enum class AvatarType { Source, Target };

    std::optional<QUrl> localURL; // also the key of its progress reports
    AvatarType name = AvatarType::Target;
    std::optional<QByteArray> avatar;
    std::optional<QUrl> remoteURL;
};

using AvatarDataModelPointer = std::shared_ptr<AvatarDataModel>;

QString rawValue(AvatarDataModel::AvatarType type);
std::optional<AvatarDataModel::AvatarType> avatarTypeFromRaw(const QString &raw);

} // namespace quillora
