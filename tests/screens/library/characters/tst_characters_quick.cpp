// The character, gallery and tutorial screens under Qt Quick Test, offscreen, over the fake web
// host of the templates.
#include "characters_fixture.h"
#include "../../quick_setup.h"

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
        : QuickSetup("Quillora.LibraryTest", "LibraryFixture")
    {
    }

protected:
    QObject *makeFixture() override { return new quillora::test::CharactersFixture; }
};

} // namespace

QUICK_TEST_MAIN_WITH_SETUP(tst_characters_quick, Setup)
