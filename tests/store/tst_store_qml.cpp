/*
 * Stores one favourite, then creates a BotListModel from a line of QML and reads the bot back
 * through the model's count and title role. The QML names only a list key and no store, so the bot
 * can appear only if the model finds the shared store by itself.
 */
#include "store/bot_list_model.h"
#include "store/core_data_stack.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Pulls the statically linked QML module into this program; without it the import below would not
// be found.
Q_IMPORT_QML_PLUGIN(Quillora_StorePlugin)

using namespace quillora;

// A view declares its list in QML; the list reads the application's own store.
class TstStoreQml : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listDeclaredInQmlShowsStoredBots();
};

void TstStoreQml::listDeclaredInQmlShowsStoredBots()
{
    CoreDataStack &stack = CoreDataStack::shared();
    QVERIFY(stack.openReport().filePath.startsWith(
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
    QVERIFY(stack.openReport().filePath.endsWith(QStringLiteral("/App.sqlite")));
    Bot bot;
    bot.title = QStringLiteral("收藏");
    bot.favorited = true;
    QVERIFY(stack.insertBot(bot, BotType::star()).ok());

    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import Quillora.Store\nBotListModel { listKey: \"star\" }", QUrl());
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    auto *model = qobject_cast<BotListModel *>(object.get());
    QVERIFY(model);
    // Waits, as the list may fill after it is created. A count of 1 needs a store with no other
    // favourite in it.
    QTRY_COMPARE(object->property("count").toInt(), 1);
    QCOMPARE(
        model->data(model->index(0), BotListModel::TitleRole).toString(), QStringLiteral("收藏"));
    QCOMPARE(model->roleNames().value(BotListModel::TitleRole), QByteArray("title"));
}

QTEST_GUILESS_MAIN(TstStoreQml)
#include "tst_store_qml.moc"
