/*
 * Runs the Qt Quick Test files with what they need from C++. The test runner calls Setup's slots
 * by name: the style is set before any engine loads controls, then an engine receives the import
 * path, the helper singleton and the test data folder. The helper switches the shared theme's look
 * and makes, reads and measures images for the scripts.
 */
#include "ui/theme.h"

#include <QImage>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(Quillora_UiPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_HudPlugin)

namespace {

// What the view tests need beyond QML: switching the look.
class UiTestHelper : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE void setDark(bool dark) { quillora::Theme::shared().setDark(dark); }
    Q_INVOKABLE QSize imageSize(const QVariant &image) const
    {
        // A value that holds no image gives a null picture, so the size is 0 by 0.
        return image.value<QImage>().size();
    }
    Q_INVOKABLE QImage filledImage(int width, int height, const QColor &color) const
    {
        // A new QImage has undefined pixels until it is filled.
        QImage image(width, height, QImage::Format_ARGB32);
        image.fill(color);
        return image;
    }
    Q_INVOKABLE QColor pixel(const QVariant &image, int x, int y) const
    {
        return image.value<QImage>().pixelColor(x, y);
    }
    // A file of that name in a folder of the test's own, not made yet.
    Q_INVOKABLE QUrl scratchFile(const QString &name) const
    {
        return QUrl::fromLocalFile(m_scratch.filePath(name));
    }
    // A file that cannot be read gives a null image, which imageSize() reports as 0 by 0.
    Q_INVOKABLE QImage readImage(const QUrl &file) const { return QImage(file.toLocalFile()); }

private:
    QTemporaryDir m_scratch;
};

class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable() { QQuickStyle::setStyle(QStringLiteral("Basic")); }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        qmlRegisterSingletonInstance("Quillora.UiTest", 1, 0, "UiTestHelper", new UiTestHelper);
        engine->rootContext()->setContextProperty(
            QStringLiteral("testDataFolder"), QUrl::fromLocalFile(QStringLiteral(UI_TEST_DATA)));
    }
};

} // namespace

QUICK_TEST_MAIN_WITH_SETUP(tst_ui_quick, Setup)
#include "tst_ui_quick.moc"
