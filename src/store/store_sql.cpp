#include "store/store_sql.h"

#include "store/logging.h"
#include "store/long_column_text.h"
#include "store/string_array_transformer.h"

#include <QHash>
#include <QSqlError>

namespace quillora::StoreSql {

// The identifier a record came with, kept beside the object so that a caller holding the
// record as it was (an imported bot, an exchange the chat engine made) still reaches it.
QVariant originKey(const WrappedID &id)
{
    switch (id.kind()) {
    case WrappedID::Kind::String:
        return QStringLiteral("string:") + *id.string();
    case WrappedID::Kind::Integer:
        return QStringLiteral("integer:") + id.description();
    case WrappedID::Kind::Uuid:
        return QStringLiteral("uuid:") + id.description();
    case WrappedID::Kind::ObjectID:
        break;
    }
    return QVariant(QMetaType::fromType<QString>());
}

QVariant optionalText(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant(QMetaType::fromType<QString>());
}

// Texts that can be long (questions, prompts) are bound as their UTF-8 bytes and cast to text in
// the statement: bound as a string, SQLite would translate each from UTF-16 into a copy of twice
// its size. A null text stays NULL, an empty one stays empty. (Answers and stored requests, which
// can hold a whole long answer, go through LongColumnText.)
QVariant longText(const QString &text)
{
    return LongColumnText::utf8Of(text);
}

QVariant imagesColumn(const std::optional<QStringList> &images)
{
    if (!images)
        return QVariant(QMetaType::fromType<QString>());
    return optionalText(StringArrayTransformer::transformedValue(QVariant(*images)));
}

std::optional<QString> textOrNone(const QVariant &v)
{
    return v.isNull() ? std::nullopt : std::optional(v.toString());
}

QDateTime timeFrom(const QVariant &v)
{
    return QDateTime::fromMSecsSinceEpoch(v.toLongLong(), Qt::UTC);
}

static_assert(BotCardDetails::kTextLength == 400);

// The statements of one list, by BotFetchRequest::Predicate; a list in a group binds the
// group's row first.
const char *botListSql(BotFetchRequest::Predicate predicate)
{
    static const char *const kLists[] = {
        QUILLORA_BOT_COLUMNS "WHERE is_template = 0 ORDER BY timestamp DESC, id DESC",
        QUILLORA_BOT_COLUMNS "WHERE is_template = 1 ORDER BY timestamp DESC, id DESC",
        QUILLORA_BOT_COLUMNS
        "WHERE favorited = 1 AND is_template = 0 ORDER BY timestamp DESC, id DESC",
        QUILLORA_BOT_COLUMNS "WHERE group_id = ? ORDER BY timestamp DESC, id DESC",
    };
    return kLists[int(predicate)];
}

const char *botCardListSql(BotFetchRequest::Predicate predicate)
{
    static const char *const kLists[] = {
        // A conversation's card shows its newest answer, a template's its newest question.
        QUILLORA_BOT_CARD_COLUMNS("NULL")
            QUILLORA_NOT_TEMPLATE QUILLORA_NEWEST_FIRST QUILLORA_LIMITED,
        QUILLORA_BOT_CARD_COLUMNS(QUILLORA_CARD_QUESTION)
            QUILLORA_TEMPLATE QUILLORA_NEWEST_FIRST QUILLORA_LIMITED,
        QUILLORA_BOT_CARD_COLUMNS("NULL") QUILLORA_STARRED QUILLORA_NEWEST_FIRST QUILLORA_LIMITED,
        QUILLORA_BOT_CARD_COLUMNS(QUILLORA_CARD_QUESTION)
            QUILLORA_IN_GROUP QUILLORA_NEWEST_FIRST QUILLORA_LIMITED,
    };
    return kLists[int(predicate)];
}

const char *botCountSql(BotFetchRequest::Predicate predicate)
{
    static const char *const kCounts[] = {
        "SELECT COUNT(*) FROM bot b " QUILLORA_NOT_TEMPLATE,
        "SELECT COUNT(*) FROM bot b " QUILLORA_TEMPLATE,
        "SELECT COUNT(*) FROM bot b " QUILLORA_STARRED,
        "SELECT COUNT(*) FROM bot b " QUILLORA_IN_GROUP,
    };
    return kCounts[int(predicate)];
}

const char *phraseTitlesSql(BotFetchRequest::Predicate predicate)
{
    static const char *const kTitles[] = {
        QUILLORA_BOT_PHRASE_TITLES QUILLORA_NOT_TEMPLATE QUILLORA_BY_BOT,
        QUILLORA_BOT_PHRASE_TITLES QUILLORA_TEMPLATE QUILLORA_BY_BOT,
        QUILLORA_BOT_PHRASE_TITLES QUILLORA_STARRED QUILLORA_BY_BOT,
        QUILLORA_BOT_PHRASE_TITLES QUILLORA_IN_GROUP QUILLORA_BY_BOT,
    };
    return kTitles[int(predicate)];
}

StoreError queryFailure(const QSqlQuery &q)
{
    const QString text = q.lastError().text();
    qCWarning(lcStore).noquote() << "context save error:" << text;
    return {StoreError::Kind::Database, text, q.lastError().nativeErrorCode().toInt()};
}

WrappedID objectIdIn(const QString &storeId, StoreEntity entity, qint64 row)
{
    return WrappedID(StoreObjectId {storeId, entity, row});
}

// The exchanges a statement over QUILLORA_PAIR_COLUMNS gives, in its order.
QList<UserChatGPTPair> readPairs(QSqlQuery &q, const QString &storeId)
{
    QList<UserChatGPTPair> pairs;
    while (q.next()) {
        std::optional<UserChatCoreUsage> usage;
        if (!q.value(7).isNull())
            usage = UserChatCoreUsage {
                objectIdIn(storeId, StoreEntity::ChatUsage, q.value(7).toLongLong()),
                q.value(8).toLongLong(), q.value(9).toLongLong(), q.value(10).toLongLong(),
                textOrNone(q.value(11))};
        pairs.append({objectIdIn(storeId, StoreEntity::ChatPair, q.value(0).toLongLong()),
            q.value(1).toString(), StringArrayTransformer::reverseTransformedValue(q.value(2)),
            q.value(3).toString(), StringArrayTransformer::reverseTransformedValue(q.value(4)),
            std::move(usage), timeFrom(q.value(6)), q.value(5).toBool(), textOrNone(q.value(12))});
    }
    q.finish();
    return pairs;
}

Bot botFrom(const QSqlQuery &q, const QString &storeId)
{
    // Columns: id, title, api_type, base_prompt, stored_request, timestamp,
    // accompany_with_context, context_num, favorited
    return Bot(objectIdIn(storeId, StoreEntity::Bot, q.value(0).toLongLong()),
        textOrNone(q.value(1)), q.value(8).toBool(),
        botAPITypeFromRaw(q.value(2).toString()).value_or(BotAPIType::chatgpt),
        textOrNone(q.value(4)), q.value(3).toString(), std::nullopt, std::nullopt,
        timeFrom(q.value(5)), q.value(6).toBool(), q.value(7).toLongLong());
}

StoreResult<QList<Bot>> readBots(
    QSqlQuery &q, const BotFetchRequest &request, const QString &storeId)
{
    if (request.predicate == BotFetchRequest::Predicate::InGroup)
        q.bindValue(0, request.groupRow);
    if (!q.exec())
        return queryFailure(q);
    QList<Bot> bots;
    while (q.next())
        bots.append(botFrom(q, storeId));
    q.finish();
    return bots;
}

// The cards through the list's two statements, prepared on any one connection.
StoreResult<QList<ListedBot>> readBotCards(QSqlQuery &q, QSqlQuery &titles,
    const BotFetchRequest &request, int limit, const QString &storeId)
{
    const bool inGroup = request.predicate == BotFetchRequest::Predicate::InGroup;
    if (inGroup)
        q.bindValue(0, request.groupRow);
    q.bindValue(inGroup ? 1 : 0, limit < 0 ? -1 : limit);
    if (!q.exec())
        return queryFailure(q);
    QList<ListedBot> bots;
    QHash<qint64, qsizetype> rowIndex;
    while (q.next()) {
        ListedBot listed {botFrom(q, storeId), {}};
        BotCardDetails &card = listed.card;
        card.revision.timestamp = listed.bot.timestamp;
        // A stored bot always has its lists, perhaps empty.
        card.phraseTitles = QStringList();
        if (!q.value(11).isNull()) {
            card.lastQuestion = textOrNone(q.value(9));
            card.lastAnswer = q.value(10).toString();
            card.revision.lastExchangeAt = timeFrom(q.value(11));
        }
        card.revision.exchangeCount = q.value(12).toLongLong();
        card.requestModel = textOrNone(q.value(13));
        rowIndex.insert(q.value(0).toLongLong(), bots.size());
        bots.append(std::move(listed));
    }
    q.finish();

    if (inGroup)
        titles.bindValue(0, request.groupRow);
    if (!titles.exec())
        return queryFailure(titles);
    while (titles.next()) {
        const auto at = rowIndex.constFind(titles.value(0).toLongLong());
        if (at != rowIndex.constEnd())
            bots[*at].card.phraseTitles->append(titles.value(1).toString());
    }
    titles.finish();
    return bots;
}

} // namespace quillora::StoreSql
