#pragma once

#include <QHashFunctions>
#include <QMetaType>
#include <QString>
#include <optional>

namespace quillora {

// The kinds of object the store keeps; their names appear in object addresses.
enum class StoreEntity { Bot, Group, ChatPair, ChatUsage, CommonWord };

[[nodiscard]] QString storeEntityName(StoreEntity entity);
[[nodiscard]] std::optional<StoreEntity> storeEntityFromName(QStringView name);

// The identity of one stored object: which store file, which kind, which row. Its text form
// ("x-quillora://<store>/C_Bot/p12") leaves the process in bot files and comes back as text,
// and the store recognises it again so a round-tripped record still finds its object.
struct StoreObjectId
{
    QString storeId;
    StoreEntity entity = StoreEntity::Bot;
    qint64 row = 0;

    [[nodiscard]] QString uri() const;
    [[nodiscard]] static std::optional<StoreObjectId> fromUri(QStringView text);

    [[nodiscard]] bool operator==(const StoreObjectId &other) const = default;
};

[[nodiscard]] inline size_t qHash(const StoreObjectId &id, size_t seed = 0)
{
    return qHashMulti(seed, id.storeId, int(id.entity), id.row);
}

} // namespace quillora

Q_DECLARE_METATYPE(quillora::StoreObjectId)
