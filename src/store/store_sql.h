#pragma once

#include "store/bot.h"
#include "store/bot_card.h"
#include "store/bot_fetch_request.h"
#include "store/store_object_id.h"
#include "store/store_result.h"
#include "store/user_chat_gpt_pair.h"
#include "store/wrapped_id.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QVariant>
#include <optional>

// The store's SQL text and the readers of its rows, shared by the store's own connection and
// the workers' connections.

#define QUILLORA_BOT_COLUMNS                                                                       \
    "SELECT id, title, api_type, base_prompt, stored_request, timestamp,"                          \
    " accompany_with_context, context_num, favorited FROM bot "

// The list's columns with the card's: the newest exchange's question (or NULL where the cards
// do not show it), answer and time stamp, the number of exchanges and the model the stored
// request's body names. A long answer is stored as a BLOB of UTF-8, where substr would count
// bytes: it is cut as text. Neither the base prompt nor the stored request (the whole history)
// is read: no card shows the one, and a card shows only the other's model, which a body written
// as a JSON text or as an object names alike; JSON that does not parse names none.
#define QUILLORA_CARD_TEXT_LENGTH "400"
#define QUILLORA_CARD_QUESTION "substr(p.user, 1, " QUILLORA_CARD_TEXT_LENGTH ")"
#define QUILLORA_BOT_CARD_COLUMNS(question)                                                        \
    "SELECT b.id, b.title, b.api_type, NULL, NULL, b.timestamp,"                                   \
    " b.accompany_with_context, b.context_num, b.favorited, " question ","                         \
    " substr(CAST(p.gpt AS TEXT), 1, " QUILLORA_CARD_TEXT_LENGTH "), p.timestamp,"                 \
    " (SELECT COUNT(*) FROM chat_pair c WHERE c.bot_id = b.id),"                                   \
    " (SELECT CASE WHEN json_valid(body) THEN json_extract(body, '$.model') END FROM"              \
    " (SELECT CASE WHEN json_valid(r) THEN json_extract(r, '$.bodyData') END AS body FROM"         \
    " (SELECT CAST(b.stored_request AS TEXT) AS r)))"                                              \
    " FROM bot b LEFT JOIN chat_pair p ON p.id = (SELECT n.id FROM chat_pair n"                    \
    " WHERE n.bot_id = b.id ORDER BY n.timestamp DESC, n.id DESC LIMIT 1) "
#define QUILLORA_BOT_PHRASE_TITLES                                                                 \
    "SELECT w.bot_id, w.display_name FROM common_word w JOIN bot b ON b.id = w.bot_id "
// The lists' conditions over the bot as b, in the order of BotFetchRequest::Predicate.
#define QUILLORA_NOT_TEMPLATE "WHERE b.is_template = 0 "
#define QUILLORA_TEMPLATE "WHERE b.is_template = 1 "
#define QUILLORA_STARRED "WHERE b.favorited = 1 AND b.is_template = 0 "
#define QUILLORA_IN_GROUP "WHERE b.group_id = ? "
#define QUILLORA_NEWEST_FIRST "ORDER BY b.timestamp DESC, b.id DESC"
#define QUILLORA_BY_BOT "ORDER BY w.bot_id, w.timestamp, w.id"
// A negative limit is none.
#define QUILLORA_LIMITED " LIMIT ?"

// The columns readPairs() reads, for a statement that ends in its own WHERE and ORDER BY.
#define QUILLORA_PAIR_COLUMNS                                                                      \
    "SELECT p.id, p.user, p.user_images, p.gpt, p.gpt_images, p.res_success, p.timestamp,"         \
    " u.id, u.prompt_tokens, u.completion_tokens, u.total_tokens, u.model_name, p.gpt_error"       \
    " FROM chat_pair p LEFT JOIN chat_usage u ON u.pair_id = p.id "

// The placeholder of a column written through LongColumnText: its UTF-8 cast to text, or a
// zero-filled BLOB of its length that the text is written over.
#define QUILLORA_SHORT_PLACEHOLDER "CAST(? AS TEXT)"
#define QUILLORA_LONG_PLACEHOLDER "zeroblob(?)"

namespace quillora::StoreSql {

// The identifier a record came with, as its origin_id column keeps it.
[[nodiscard]] QVariant originKey(const WrappedID &id);
[[nodiscard]] QVariant optionalText(const std::optional<QString> &text);
// A text that can be long, bound as its UTF-8 bytes.
[[nodiscard]] QVariant longText(const QString &text);
[[nodiscard]] QVariant imagesColumn(const std::optional<QStringList> &images);
[[nodiscard]] std::optional<QString> textOrNone(const QVariant &v);
[[nodiscard]] QDateTime timeFrom(const QVariant &v);

// The statements of one list, by BotFetchRequest::Predicate.
[[nodiscard]] const char *botListSql(BotFetchRequest::Predicate predicate);
[[nodiscard]] const char *botCardListSql(BotFetchRequest::Predicate predicate);
[[nodiscard]] const char *botCountSql(BotFetchRequest::Predicate predicate);
[[nodiscard]] const char *phraseTitlesSql(BotFetchRequest::Predicate predicate);

// The failure of a statement, logged.
[[nodiscard]] StoreError queryFailure(const QSqlQuery &q);
[[nodiscard]] WrappedID objectIdIn(const QString &storeId, StoreEntity entity, qint64 row);

// The exchanges a statement over QUILLORA_PAIR_COLUMNS gives, in its order.
[[nodiscard]] QList<UserChatGPTPair> readPairs(QSqlQuery &q, const QString &storeId);
// A bot from a row of QUILLORA_BOT_COLUMNS (or the first columns of QUILLORA_BOT_CARD_COLUMNS).
[[nodiscard]] Bot botFrom(const QSqlQuery &q, const QString &storeId);
[[nodiscard]] StoreResult<QList<Bot>> readBots(
    QSqlQuery &q, const BotFetchRequest &request, const QString &storeId);
// The cards through the list's two statements, prepared on any one connection.
[[nodiscard]] StoreResult<QList<ListedBot>> readBotCards(QSqlQuery &q, QSqlQuery &titles,
    const BotFetchRequest &request, int limit, const QString &storeId);

} // namespace quillora::StoreSql
