// The character, gallery and tutorial screens under Qt Quick Test, offscreen, over the fake web
// host of the templates.
#include "../../screens/quick_setup.h"
#include "characters_fixture.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Quillora_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_UiPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_MarkdownPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_HudPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_ChatPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_FoundationPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_WindowPlugin)

QUILLORA_QUICK_TEST_MAIN(tst_characters_quick, "Quillora.LibraryTest", "LibraryFixture",
    quillora::test::CharactersFixture)
