// The conversation lists and the template grid under Qt Quick Test, offscreen, over bots in
// the sandbox's store.
#include "conversation_lists_fixture.h"
#include "../../quick_setup.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Quillora_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_StorePlugin)
Q_IMPORT_QML_PLUGIN(Quillora_UiPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_MarkdownPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_HudPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_ChatPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_FoundationPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_WindowPlugin)

namespace {

class Setup : public quillora::test::QuickSetup
{
public:
    Setup()
        : QuickSetup("Quillora.LibraryTest", "Fixture")
    {
    }

protected:
    QObject *makeFixture() override
    {
        return new quillora::test::ConversationListsFixture(QStringLiteral(SCREENSHOT_FOLDER));
    }
};

} // namespace

QUICK_TEST_MAIN_WITH_SETUP(tst_conversation_lists_quick, Setup)
