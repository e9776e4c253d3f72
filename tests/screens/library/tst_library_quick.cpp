// The bot library's views under Qt Quick Test, offscreen, over models and bots in the sandbox's
// store; the screenshots go to build/screenshots/screens.
#include "library_fixture.h"
#include "../quick_setup.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Quillora_ScreensPlugin)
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
        : QuickSetup("Quillora.LibraryTest", "Library")
    {
    }

protected:
    QObject *makeFixture() override { return new quillora::test::LibraryFixture; }
};

} // namespace

QUICK_TEST_MAIN_WITH_SETUP(tst_library_quick, Setup)
