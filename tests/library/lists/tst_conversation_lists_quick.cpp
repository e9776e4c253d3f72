// The conversation lists and the template grid under Qt Quick Test, offscreen, over bots in
// the sandbox's store.
#include "../../screens/quick_setup.h"
#include "conversation_lists_fixture.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Quillora_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_StorePlugin)
Q_IMPORT_QML_PLUGIN(Quillora_UiPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_MarkdownPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_HudPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_ChatPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_FoundationPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_WindowPlugin)

QUILLORA_QUICK_TEST_MAIN(tst_conversation_lists_quick, "Quillora.LibraryTest", "Fixture",
    quillora::test::ConversationListsFixture, QStringLiteral(SCREENSHOT_FOLDER))
