#pragma once

#include "modelapi/model.h"
#include "store/bot.h"
#include "store/store_object_id.h"

#include <QHash>
#include <QMetaObject>

namespace quillora {

// The per-bot model cache: which model a stored bot talks to costs one lookup instead of two
// JSON decodes. An entry is refreshed whenever the bot's request text is assigned (the
// "DidStoredRequestEncodeStringChanged" notification). GUI thread only.
class BotGPTManager
{
public:
    static BotGPTManager &shared();

    BotGPTManager();
    ~BotGPTManager();
    BotGPTManager(const BotGPTManager &) = delete;
    BotGPTManager &operator=(const BotGPTManager &) = delete;

    // The model the text names, cached under the identifier when it names a catalogue model;
    // otherwise the type's fallback (settingsModel()), not cached.
    Model::GPT3 refreshModel(const StoreObjectId &objectID, BotAPIType apiType,
        const std::optional<QString> &storedRequestEncodeString);

    // A stored bot: its cached model, filled on first use. A bot not stored yet: the fallback
    // of its type, the cache untouched.
    [[nodiscard]] Model::GPT3 gpt3Model(const Bot &bot);
    // The same for a bot read without its request, from the model name the request holds.
    [[nodiscard]] Model::GPT3 gpt3Model(const Bot &bot, const QString &requestModel);

    [[nodiscard]] std::optional<Model::GPT3> cachedModel(const StoreObjectId &objectID) const;
    // A deleted bot's entry goes: the store may give its row to the next bot it stores.
    void forget(const StoreObjectId &objectID) { m_botGPT3ModelPair.remove(objectID); }
    [[nodiscard]] qsizetype cacheSize() const { return m_botGPT3ModelPair.size(); }

    // The notification's object: {"id": WrappedID of a stored object, "new": text}.
    void handleStoredRequestChanged(const QVariant &object);

private:
    Model::GPT3 cacheNamed(const StoreObjectId &objectID, BotAPIType apiType, const QString &name);

    QHash<StoreObjectId, Model::GPT3> m_botGPT3ModelPair;
    QMetaObject::Connection m_connection;
};

// The model a bot talks to, through the shared cache.
[[nodiscard]] Model::GPT3 gpt3Model(const Bot &bot);

} // namespace quillora
