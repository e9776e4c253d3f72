// The conversation screen's parts under Qt Quick Test, offscreen, over bots in the sandbox's
// store.
#include "quick_setup.h"
#include "screen_fixture.h"
#include "support/fake_model_server.h"

#include <QDir>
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

namespace {

// The screen's fixtures plus a model server on 127.0.0.1 that streams scripted answers.
class StreamingFixture : public quillora::test::ScreenFixture
{
    Q_OBJECT

public:
    // Own-key mode towards the server; the next message is answered with these pieces, one
    // every pauseMs. An unended stream stays open after its last piece, as a slow model's does.
    Q_INVOKABLE bool serveAnswer(const QStringList &pieces, int pauseMs, bool ended)
    {
        if (m_server.port() == 0 && !m_server.listen())
            return false;
        QList<QByteArray> events;
        for (const QString &piece : pieces) {
            const QJsonObject choice {{"index", 0}, {"delta", QJsonObject {{"content", piece}}}};
            const QJsonObject chunk {{"id", "c"}, {"object", "chat.completion.chunk"},
                {"created", 1700000000}, {"model", "gpt-3.5-turbo"},
                {"choices", QJsonArray {choice}}};
            events << "data: " + QJsonDocument(chunk).toJson(QJsonDocument::Compact) + "\n\n";
        }
        if (ended)
            events << QByteArray("data: [DONE]\n\n");
        quillora::test::ScriptedResponse answer
            = quillora::test::ScriptedResponse::events(events, pauseMs);
        if (!ended)
            answer.ending = quillora::test::ScriptedResponse::Ending::Hang;
        m_server.enqueue(answer);
        quillora::useAzureAPIKey().setValue(false);
        quillora::customHostKey().setValue(m_server.baseUrl().toString());
        return true;
    }

    // The window as build/screenshots/screens/<name>-light|dark.png.
    Q_INVOKABLE bool saveWindow(QQuickItem *item, const QString &name) const
    {
        QDir().mkpath(QStringLiteral(SCREENSHOT_FOLDER));
        const QString path = QStringLiteral(SCREENSHOT_FOLDER "/") + name
            + (quillora::Theme::shared().dark() ? QStringLiteral("-dark.png")
                                                : QStringLiteral("-light.png"));
        return item->window()->grabWindow().save(path);
    }

private:
    quillora::test::FakeModelServer m_server;
};

} // namespace

QUILLORA_QUICK_TEST_MAIN(tst_screens_quick, "Quillora.ScreensTest", "Fixture", StreamingFixture)

#include "tst_screens_quick.moc"
