// The bot library's views under Qt Quick Test, offscreen, over models and bots in the sandbox's
// store; the screenshots go to build/screenshots/library.
#include "../screens/quick_setup.h"
#include "library_fixture.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Quillora_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_UiPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_MarkdownPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_HudPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_ChatPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_FoundationPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_WindowPlugin)

QUILLORA_QUICK_TEST_MAIN(
    tst_library_quick, "Quillora.LibraryTest", "Library", quillora::test::LibraryFixture)
