#include "store/store_schema.h"

#include "store/store_file.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <array>
#include <initializer_list>

namespace quillora {

namespace {

using Step = std::initializer_list<const char *>;

// Version 1: the five kinds of object. Times are milliseconds since 1970 (UTC), image lists
// JSON arrays of strings. Deleting a bot takes its exchanges and phrases along; deleting a
// group leaves its bots ungrouped.
const Step kVersion1 = {
    "CREATE TABLE store_meta (key TEXT PRIMARY KEY NOT NULL, value TEXT)",
    "CREATE TABLE bot_group (id INTEGER PRIMARY KEY, title TEXT)",
    "CREATE TABLE bot ("
    " id INTEGER PRIMARY KEY,"
    " title TEXT,"
    " api_type TEXT,"
    " base_prompt TEXT,"
    " stored_request TEXT,"
    " timestamp INTEGER NOT NULL,"
    " accompany_with_context INTEGER NOT NULL DEFAULT 1,"
    " context_num INTEGER NOT NULL DEFAULT 3,"
    " favorited INTEGER NOT NULL DEFAULT 0,"
    " is_template INTEGER NOT NULL DEFAULT 0,"
    " group_id INTEGER REFERENCES bot_group(id) ON DELETE SET NULL)",
    "CREATE INDEX bot_by_time ON bot (timestamp, id)",
    "CREATE INDEX bot_by_group ON bot (group_id)",
    "CREATE TABLE chat_pair ("
    " id INTEGER PRIMARY KEY,"
    " bot_id INTEGER NOT NULL REFERENCES bot(id) ON DELETE CASCADE,"
    " user TEXT,"
    " user_images TEXT,"
    " gpt TEXT,"
    " gpt_images TEXT,"
    " res_success INTEGER NOT NULL DEFAULT 0,"
    " timestamp INTEGER NOT NULL)",
    "CREATE INDEX chat_pair_by_bot ON chat_pair (bot_id, timestamp, id)",
    "CREATE TABLE chat_usage ("
    " id INTEGER PRIMARY KEY,"
    " pair_id INTEGER NOT NULL UNIQUE REFERENCES chat_pair(id) ON DELETE CASCADE,"
    " prompt_tokens INTEGER NOT NULL DEFAULT 0,"
    " completion_tokens INTEGER NOT NULL DEFAULT 0,"
    " total_tokens INTEGER NOT NULL DEFAULT 0,"
    " model_name TEXT)",
    "CREATE TABLE common_word ("
    " id INTEGER PRIMARY KEY,"
    " bot_id INTEGER NOT NULL REFERENCES bot(id) ON DELETE CASCADE,"
    " display_name TEXT,"
    " content TEXT,"
    " timestamp INTEGER NOT NULL)",
    "CREATE INDEX common_word_by_bot ON common_word (bot_id, timestamp, id)",
};

// Version 2: records keep the identifier they came with (a catalogue text id, a UUID made by
// the chat engine, the address of a bot file), so a caller holding that record can still
// update or delete its object.
const Step kVersion2 = {
    "ALTER TABLE bot ADD COLUMN origin_id TEXT",
    "ALTER TABLE chat_pair ADD COLUMN origin_id TEXT",
    "ALTER TABLE common_word ADD COLUMN origin_id TEXT",
    "CREATE INDEX bot_by_origin ON bot (origin_id) WHERE origin_id IS NOT NULL",
    "CREATE INDEX chat_pair_by_origin ON chat_pair (origin_id) WHERE origin_id IS NOT NULL",
    "CREATE INDEX common_word_by_origin ON common_word (origin_id) WHERE origin_id IS NOT NULL",
};

// Version 3: a failed exchange that had received part of its answer keeps that part in gpt and
// its error here; older rows (no error) keep the error in gpt, as before.
const Step kVersion3 = {
    "ALTER TABLE chat_pair ADD COLUMN gpt_error TEXT",
};

// Version 4: the answer and the stored request, the columns that can hold a whole long answer,
// are the last of their rows. A long value is then written into its row through SQLite's blob
// handle after a zero-filled placeholder (see CoreDataStack); SQLite keeps such a placeholder
// virtual only when no column after it holds data, and copies the whole value into the record
// otherwise. A column added later goes before these or gives that up.
const Step kVersion4 = {
    "ALTER TABLE chat_pair ADD COLUMN gpt_last TEXT",
    "UPDATE chat_pair SET gpt_last = gpt, gpt = NULL",
    "ALTER TABLE chat_pair DROP COLUMN gpt",
    "ALTER TABLE chat_pair RENAME COLUMN gpt_last TO gpt",
    "ALTER TABLE bot ADD COLUMN stored_request_last TEXT",
    "UPDATE bot SET stored_request_last = stored_request, stored_request = NULL",
    "ALTER TABLE bot DROP COLUMN stored_request",
    "ALTER TABLE bot RENAME COLUMN stored_request_last TO stored_request",
};

const std::array<const Step *, StoreSchema::kCurrentVersion> kSteps
    = {&kVersion1, &kVersion2, &kVersion3, &kVersion4};

int userVersion(QSqlDatabase &db, QString *error, QSqlError *sqlError)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) {
        *error = query.lastError().text();
        if (sqlError)
            *sqlError = query.lastError();
        return -1;
    }
    return query.value(0).toInt();
}

bool runStep(QSqlDatabase &db, int toVersion, QString *error, QSqlError *sqlError)
{
    QSqlQuery query(db);
    auto fail = [&](const QSqlError &why) {
        *error
            = QStringLiteral("migration to version %1 failed: %2").arg(toVersion).arg(why.text());
        if (sqlError)
            *sqlError = why;
        query.finish();
        db.rollback();
        return false;
    };
    // BEGIN IMMEDIATE: the write lock is taken before the first step, so a busy file fails here
    // rather than half way.
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return fail(query.lastError());
    // Another process may have run this step since the version was read: look again under the lock.
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return fail(query.lastError());
    const int current = query.value(0).toInt();
    query.finish();
    if (current >= toVersion)
        return query.exec(QStringLiteral("COMMIT")) || fail(query.lastError());
    for (const char *sql : *kSteps[size_t(toVersion - 1)]) {
        if (!query.exec(QString::fromLatin1(sql)))
            return fail(query.lastError());
    }
    if (toVersion == 1) {
        query.prepare(QStringLiteral("INSERT INTO store_meta (key, value) VALUES ('store_id', ?)"));
        query.addBindValue(StoreSchema::makeStoreId());
        if (!query.exec())
            return fail(query.lastError());
        // The mark that tells our files from other programs' databases.
        if (!query.exec(QStringLiteral("PRAGMA application_id = %1")
                            .arg(qint32(StoreFile::kApplicationId))))
            return fail(query.lastError());
    }
    // The version is part of the same transaction: the file is never marked newer than its
    // tables are.
    if (!query.exec(QStringLiteral("PRAGMA user_version = %1").arg(toVersion)))
        return fail(query.lastError());
    if (!query.exec(QStringLiteral("COMMIT")))
        return fail(query.lastError());
    return true;
}

} // namespace

QString StoreSchema::makeStoreId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

int StoreSchema::migrate(QSqlDatabase &db, QString *error, QSqlError *sqlError)
{
    const int from = userVersion(db, error, sqlError);
    if (from < 0)
        return -1;
    if (from > kCurrentVersion) {
        *error = QStringLiteral(
            "the store was made by a newer version (schema %1, this program knows %2)")
                     .arg(from)
                     .arg(kCurrentVersion);
        return -1;
    }
    for (int v = from + 1; v <= kCurrentVersion; ++v) {
        if (!runStep(db, v, error, sqlError))
            return -1;
    }
    return from;
}

bool StoreSchema::migrateTo(QSqlDatabase &db, int version, QString *error)
{
    const int from = userVersion(db, error, nullptr);
    if (from < 0)
        return false;
    for (int v = from + 1; v <= version && v <= kCurrentVersion; ++v) {
        if (!runStep(db, v, error, nullptr))
            return false;
    }
    return true;
}

} // namespace quillora
