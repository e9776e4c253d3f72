/*
 * Runs the QML tests of the modules with a few C++ helpers in reach. Setup hands every new QML
 * engine the import path and registers one EngineFixtures object, which QML sees as the singleton
 * Fixtures of Quillora.EngineTest. Through it a test can seed the shared store, get a ViewModel,
 * or read settings back on the C++ side to compare them with what QML wrote.
 */
#include "chat/view_model.h"
#include "foundation/global_keys.h"
#include "foundation/settings_store.h"
#include "store/core_data_stack.h"

#include <QQmlEngine>
#include <QTemporaryDir>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

// Static QML plugins are linked in only when something refers to them; without these lines the
// imports would not be found.
Q_IMPORT_QML_PLUGIN(Quillora_FoundationPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_StorePlugin)
Q_IMPORT_QML_PLUGIN(Quillora_BotsPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_ChatPlugin)

namespace {

using namespace quillora;

// What the module tests need from C++: a stored bot with rows, a conversation engine (made
// only for an open conversation, never by QML), and the stored side of what QML wrote.
class EngineFixtures : public QObject
{
    Q_OBJECT

public:
    // Returns the stored bot's id text, or an empty string when an insert fails. The bot goes in
    // first, because the pair and the phrase are attached to the id the store gave it.
    Q_INVOKABLE QString storeBotWithRows()
    {
        CoreDataStack &stack = CoreDataStack::shared();
        Bot bot;
        bot.id = WrappedID::makeUuid();
        bot.title = QStringLiteral("助手");
        bot.timestamp = QDateTime::currentDateTimeUtc();
        auto stored = stack.insertBot(bot, BotType::conversaion());
        if (!stored)
            return {};
        UserChatGPTPair pair;
        pair.id = WrappedID::makeUuid();
        pair.user = QStringLiteral("你好");
        pair.gpt = QStringLiteral("你好！");
        pair.timestamp = QDateTime::currentDateTimeUtc();
        pair.resSuccess = true;
        UserCommonWord word;
        word.id = WrappedID::makeUuid();
        word.displayName = QStringLiteral("翻译");
        word.content = QStringLiteral("请翻译：");
        word.timestamp = QDateTime::currentDateTimeUtc();
        if (!stack.insertChatPair(pair, stored->id) || !stack.insertCommonWord(word, stored->id))
            return {};
        return stored->idString();
    }

    Q_INVOKABLE quillora::ViewModel *conversation(const QString &text)
    {
        Bot bot;
        bot.id = WrappedID::makeUuid();
        bot.title = QStringLiteral("对话");
        // The fixture is the parent, which keeps the QML engine from taking ownership and
        // collecting the model. The bot is not put into the store here.
        auto *model = new ViewModel(false, bot, this);
        MessageRow row;
        row.id = QUuid::createUuid();
        row.sendText = text;
        model->messages()->append(row);
        return model;
    }

    Q_INVOKABLE QVariant storedSetting(const QString &name) const
    {
        // Reads the settings store directly, past any QML object that might still hold the value
        // it was given.
        return SettingsStore::appGroup().value(name).toVariant();
    }

    Q_INVOKABLE bool showSettingsInCpp() const { return GlobalKeys::shared().showSettings(); }

    // An empty folder for exported bot files, gone when the test ends.
    Q_INVOKABLE QUrl exportFolder()
    {
        // Each call adds a folder and keeps the earlier ones, so URLs already handed out stay
        // valid.
        m_folders.push_back(std::make_unique<QTemporaryDir>());
        return QUrl::fromLocalFile(m_folders.back()->path());
    }

    Q_INVOKABLE QUrl fileUrl(const QString &path) const { return QUrl::fromLocalFile(path); }

private:
    std::vector<std::unique_ptr<QTemporaryDir>> m_folders;
};

// Qt Quick Test finds the slot by its name and calls it with each engine it makes.
class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // Registered once for the process; every test file's engine then sees the same fixtures.
        static const bool registered = [] {
            qmlRegisterSingletonInstance(
                "Quillora.EngineTest", 1, 0, "Fixtures", new EngineFixtures);
            return true;
        }();
        Q_UNUSED(registered)
    }
};

} // namespace

QUICK_TEST_MAIN_WITH_SETUP(tst_engine_qml, Setup)
#include "tst_engine_qml.moc"
