// The conversation screen while an answer streams from the scripted model server: quitting
// and leaving mid-answer, under Qt Quick Test, offscreen.
#include "screens/quick_setup.h"
#include "screens/screen_fixture.h"
#include "support/fake_model_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Quillora_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_UiPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_MarkdownPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_HudPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_ChatPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_FoundationPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_WindowPlugin)

namespace quillora::test {

class KeptFixture : public ScreenFixture
{
    Q_OBJECT

public:
    // The next answer: these chunks, pauseMs apart; with `hang` the answer never ends.
    Q_INVOKABLE bool streamNext(const QStringList &chunks, int pauseMs, bool hang)
    {
        if (!m_server) {
            m_server = std::make_unique<FakeModelServer>();
            if (!m_server->listen())
                return false;
        }
        useAzureAPIKey().setValue(false);
        customHostKey().setValue(m_server->baseUrl().toString());
        keys::autoSpeakResponse().setValue(false);
        QList<QByteArray> events;
        for (const QString &text : chunks) {
            const QJsonObject choice {{"index", 0}, {"delta", QJsonObject {{"content", text}}}};
            events << "data: "
                    + QJsonDocument(
                        QJsonObject {{"object", "chat.completion.chunk"},
                            {"model", "gpt-3.5-turbo"}, {"choices", QJsonArray {choice}}})
                          .toJson(QJsonDocument::Compact)
                    + "\n\n";
        }
        if (!hang)
            events << "data: [DONE]\n\n";
        ScriptedResponse response = ScriptedResponse::events(events, pauseMs);
        if (hang)
            response.ending = ScriptedResponse::Ending::Hang;
        m_server->enqueue(response);
        return true;
    }
    // What the program does when the user quits: the application says it is about to quit.
    Q_INVOKABLE void quit() const
    {
        QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit");
    }
    // The exchanges of a conversation as a store opened afresh on the same file reads them:
    // [{user, gpt, error, success}] in their order.
    Q_INVOKABLE QVariantList reopenedPairs(const QString &botId) const
    {
        CoreDataStack reopened(CoreDataStack::shared().openReport().filePath);
        const auto id = StoreObjectId::fromUri(botId);
        QVariantList out;
        if (!id)
            return out;
        const StoreResult<Bot> bot = reopened.bot(*id);
        if (!bot)
            return out;
        for (const UserChatGPTPair &pair :
            bot->conversationPairs.value_or(QList<UserChatGPTPair>()))
            out << QVariantMap {{"user", pair.user}, {"gpt", pair.gpt},
                {"error", pair.gptError ? QVariant(*pair.gptError) : QVariant()},
                {"success", pair.resSuccess}};
        return out;
    }

private:
    std::unique_ptr<FakeModelServer> m_server;
};

} // namespace quillora::test

QUILLORA_QUICK_TEST_MAIN(
    tst_exchange_kept_quick, "Quillora.KeptTest", "Fixture", quillora::test::KeptFixture)
#include "tst_exchange_kept_quick.moc"
