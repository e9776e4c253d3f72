/*
 * Builds ready-made bots, exchanges and phrases for store tests, and opens the store file a second
 * time to change or inspect it with plain SQL. The record builders only fill values in memory; a
 * test still has to insert them into a store. Both SQL helpers use the connection name "side", so
 * calls must follow one another and never nest.
 */
#pragma once

// Records and side connections that the store's tests share.
#include "store/bot.h"
#include "store/user_chat_gpt_pair.h"
#include "store/user_common_word.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QVariantList>

namespace quillora::test {

// A fresh id by default keeps two bots of the same title apart as records; pass an id to build a
// bot that a test must find again.
inline Bot makeBot(const QString &title, WrappedID id = WrappedID::makeUuid())
{
    Bot bot;
    bot.id = std::move(id);
    bot.title = title;
    bot.basePrompt = QStringLiteral("[]");
    bot.timestamp = QDateTime::currentDateTimeUtc();
    return bot;
}

inline UserChatGPTPair makePair(
    const QString &user, const QDateTime &when = QDateTime::currentDateTimeUtc())
{
    UserChatGPTPair pair;
    pair.id = WrappedID::makeUuid();
    pair.user = user;
    pair.gpt = QStringLiteral("answer to ") + user;
    pair.timestamp = when;
    pair.resSuccess = true;
    return pair;
}

inline QStringList titles(const QList<Bot> &bots)
{
    QStringList out;
    for (const Bot &b : bots)
        out << b.title.value_or(QStringLiteral("<none>"));
    return out;
}

// Runs SQL on the store file through a second connection, as another tool would.
inline void execOnFile(const QString &path, const QStringList &statements)
{
    {
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("side"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        for (const QString &sql : statements)
            QVERIFY2(q.exec(sql), qPrintable(q.lastError().text() + QStringLiteral(": ") + sql));
    }
    // The block above has ended the query and the database handle; Qt warns when a connection is
    // removed while either still uses it.
    QSqlDatabase::removeDatabase(QStringLiteral("side"));
}

// The first row of a query on the store file through a second connection.
inline QVariantList rowOnFile(const QString &path, const QString &sql)
{
    // Stays empty when the file does not open, the SQL fails or no row matches.
    QVariantList values;
    {
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("side"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql) && q.next()) {
                for (int i = 0; i < q.record().count(); ++i)
                    values << q.value(i);
            } else {
                qWarning() << sql << q.lastError().text();
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("side"));
    return values;
}

inline UserCommonWord makeWord(
    const QString &name, const QDateTime &when = QDateTime::currentDateTimeUtc())
{
    return UserCommonWord {WrappedID::makeUuid(), name, name + QStringLiteral(" content"), when};
}

// A time on the day the fixtures are set on.
inline QDateTime at(int hour, int minute)
{
    return QDateTime(QDate(2023, 5, 1), QTime(hour, minute), Qt::UTC);
}

} // namespace quillora::test
