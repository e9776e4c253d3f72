/*
 * Answers which model a bot talks to, from a hash keyed by the stored object's id. A lookup that
 * misses works the model out and fills the hash, while a posted change of a request text drops the
 * entry and tries to fill it again. Only models found in the catalogue are kept; any other case
 * gets settingsModel() afresh, so it follows a later change of the setting. The hash has no lock,
 * which is why all calls belong on one thread.
 */
#include "bots/bot_gpt_manager.h"

#include "bots/bot_request.h"
#include "bots/logging.h"
#include "foundation/notification_bus.h"

namespace quillora {

BotGPTManager &BotGPTManager::shared()
{
    static BotGPTManager manager;
    return manager;
}

BotGPTManager::BotGPTManager()
{
    // The context object is the bus, not this manager, which is no QObject. Qt therefore does not
    // end the connection when the manager goes, and the destructor must, or the lambda would run
    // with a dangling this.
    m_connection = QObject::connect(&NotificationBus::shared(), &NotificationBus::posted,
        &NotificationBus::shared(), [this](const QString &name, const QVariant &object) {
            if (name == kStoredRequestChangedNotification)
                handleStoredRequestChanged(object);
        });
}

BotGPTManager::~BotGPTManager()
{
    QObject::disconnect(m_connection);
}

Model::GPT3 BotGPTManager::refreshModel(
    const StoreObjectId &objectID, BotAPIType apiType, const std::optional<QString> &text)
{
    const Model::GPT3 fallback = settingsModel(apiType);
    if (!text)
        return fallback;
    const std::optional<StoredRequest> stored = decodeStoredRequest(*text);
    if (!stored)
        return fallback;
    // The body is read as a chat body for every type: only its model field matters here. No
    // request is made of it: that would encode the whole history (with a long answer) again.
    if (!stored->bodyData)
        return fallback;
    const std::optional<ChatRequestBody> body
        = json::decodeObject<ChatRequestBody>(stored->bodyData->toUtf8(), kStoredBodyAdaptations);
    if (!body)
        return fallback;
    return cacheNamed(objectID, apiType, body->model);
}

Model::GPT3 BotGPTManager::cacheNamed(
    const StoreObjectId &objectID, BotAPIType apiType, const QString &name)
{
    const std::optional<Model::GPT3> model = modelFromName(name);
    // An unknown name neither adds an entry nor removes an old one; a caller replacing an entry
    // has to remove it first.
    if (!model)
        return settingsModel(apiType);
    qCDebug(lcBots).noquote() << QStringLiteral("❌更新缓存：") + objectID.uri()
            + QStringLiteral(" - ") + name;
    m_botGPT3ModelPair.insert(objectID, *model);
    return *model;
}

Model::GPT3 BotGPTManager::gpt3Model(const Bot &bot, const QString &requestModel)
{
    const std::optional<StoreObjectId> objectID = bot.id.objectID();
    if (!objectID)
        return gpt3Model(bot);
    // The cached model wins over the name passed in, which counts only on a miss.
    if (const std::optional<Model::GPT3> cached = cachedModel(*objectID))
        return *cached;
    return cacheNamed(*objectID, bot.apiType, requestModel);
}

Model::GPT3 BotGPTManager::gpt3Model(const Bot &bot)
{
    if (const std::optional<StoreObjectId> objectID = bot.id.objectID()) {
        const auto it = m_botGPT3ModelPair.constFind(*objectID);
        if (it != m_botGPT3ModelPair.constEnd())
            return *it;
        return refreshModel(*objectID, bot.apiType, bot.storedRequestEncodeString());
    }
    const Model::GPT3 model = settingsModel(bot.apiType);
    qCDebug(lcBots).noquote() << QStringLiteral("⚠️找不到uid缓存 - ") + modelId(model);
    return model;
}

std::optional<Model::GPT3> BotGPTManager::cachedModel(const StoreObjectId &objectID) const
{
    const auto it = m_botGPT3ModelPair.constFind(objectID);
    if (it == m_botGPT3ModelPair.constEnd())
        return std::nullopt;
    return *it;
}

void BotGPTManager::handleStoredRequestChanged(const QVariant &object)
{
    const QVariantMap map = object.toMap();
    const QVariant id = map.value(QStringLiteral("id"));
    const QVariant text = map.value(QStringLiteral("new"));
    if (id.metaType() != QMetaType::fromType<WrappedID>()
        || (text.typeId() != QMetaType::QString && text.typeId() != QMetaType::QByteArray))
        return;
    const std::optional<StoreObjectId> objectID = id.value<WrappedID>().objectID();
    if (!objectID)
        return;
    qCDebug(lcBots).noquote() << QStringLiteral("移除缓存：") + objectID->uri();
    // The old entry goes before the new text is looked at, because a text without a known model
    // inserts nothing and would leave the former model in place.
    m_botGPT3ModelPair.remove(*objectID);
    // The sender named the request's model: the text (a whole history, maybe a long answer)
    // need not be decoded for it.
    if (const QVariant model = map.value(QStringLiteral("model"));
        model.typeId() == QMetaType::QString) {
        if (const std::optional<Model::GPT3> known = modelFromName(model.toString()))
            m_botGPT3ModelPair.insert(*objectID, *known);
        return;
    }
    // The notice carries no type; the body's model field reads the same for every type.
    refreshModel(*objectID, BotAPIType::chatgpt, text.toString());
}

Model::GPT3 gpt3Model(const Bot &bot)
{
    return BotGPTManager::shared().gpt3Model(bot);
}

} // namespace quillora
