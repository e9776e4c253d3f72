// The account views under Qt Quick Test, offscreen, over a fake product server.
#include "account_test_helper.h"

#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(Quillora_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_UiPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_HudPlugin)

namespace {

class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable() { QQuickStyle::setStyle(QStringLiteral("Basic")); }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        if (!m_helper)
            m_helper = new AccountTestHelper;
        qmlRegisterSingletonInstance("Quillora.AccountTest", 1, 0, "AccountTestHelper", m_helper);
    }
    // Its folder of pictures goes with it.
    void cleanupTestCase() { delete m_helper; }

private:
    AccountTestHelper *m_helper = nullptr;
};

} // namespace

QUICK_TEST_MAIN_WITH_SETUP(tst_account_quick, Setup)
#include "tst_account_quick.moc"
