/*
 * Supplies two fixtures for chat tests: a canned assistant answer as compact JSON, and a store
 * file altered by a trigger so that inserting a bot fails.
 */
#include "support/chat_fixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace quillora::test {

QByteArray chatCompletionBody(const QString &text)
{
    const QJsonObject message {
        {QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("content"), text}};
    const QJsonObject choice {{QStringLiteral("index"), 0}, {QStringLiteral("message"), message},
        {QStringLiteral("finish_reason"), QStringLiteral("stop")}};
    return QJsonDocument(QJsonObject {{QStringLiteral("id"), QStringLiteral("chatcmpl-1")},
                             {QStringLiteral("object"), QStringLiteral("chat.completion")},
                             {QStringLiteral("created"), 1700000000},
                             {QStringLiteral("model"), QStringLiteral("gpt-3.5-turbo")},
                             {QStringLiteral("choices"), QJsonArray {choice}}})
        .toJson(QJsonDocument::Compact);
}

bool refuseBotInserts(const QString &path)
{
    // Connection names are shared by the whole process, and addDatabase replaces a connection that
    // already has this name.
    const QString name = QStringLiteral("refuse-bot-inserts");
    bool ok = false;
    {
        // The inner block ends the lives of the query and the handle before removeDatabase, which
        // warns about a connection still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            // The trigger belongs to the file's schema, so it outlasts this connection and binds
            // others too. A second call on the same file returns false, as the trigger's name is
            // taken.
            ok = q.exec(QStringLiteral("CREATE TRIGGER refuse_bots BEFORE INSERT ON bot BEGIN "
                                       "SELECT RAISE(ABORT, 'disk says no'); END"));
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace quillora::test
