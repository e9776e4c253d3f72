// The conversation lists and the template grid under Qt Quick Test, offscreen, over bots in
// the sandbox's store.
#include "conversation_lists_fixture.h"
#include "platform/secret_store.h"

#include <QCoro/QCoroTask>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(Quillora_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_StorePlugin)
Q_IMPORT_QML_PLUGIN(Quillora_UiPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_HudPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_ChatPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_FoundationPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_WindowPlugin)

namespace {

class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable() { QQuickStyle::setStyle(QStringLiteral("Basic")); }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        qmlRegisterSingletonInstance("Quillora.LibraryTest", 1, 0, "Fixture",
                                     new quillora::test::ConversationListsFixture(QStringLiteral(SCREENSHOT_FOLDER)));
        // The sandbox has no keyring: its one warning comes now, before any test watches.
        QCoro::waitFor(quillora::SecretStore::shared().load());
    }
};

} // namespace

QUICK_TEST_MAIN_WITH_SETUP(tst_conversation_lists_quick, Setup)
#include "tst_conversation_lists_quick.moc"
