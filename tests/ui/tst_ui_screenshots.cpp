#include "ui/theme.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Quillora_UiPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_HudPlugin)

using namespace quillora;

// Writes each gallery of the kit, light and dark, at the window's size, so they can be looked
// at; checks that the dark one really is dark and that something was drawn. Offscreen the
// software renderer draws no shader effect (blur, shadow, rounded clip); the same run in a
// real window with OpenGL writes <name>-gl-light.png and -gl-dark.png beside them.
class TstUiScreenshots : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        QDir().mkpath(m_folder);
    }

    void gallery_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"buttons", "tags", "counting", "layout", "effects"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void gallery()
    {
        QFETCH(QString, name);
        for (const bool dark : {false, true}) {
            Theme::shared().setDark(dark);
            QQuickView view;
            view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
            view.setResizeMode(QQuickView::SizeRootObjectToView);
            view.resize(1000, 940);
            QString file = name;
            file[0] = file[0].toUpper();
            view.setSource(QUrl::fromLocalFile(
                QStringLiteral(UI_TEST_DATA "/") + file + QStringLiteral("Gallery.qml")));
            QCOMPARE(view.status(), QQuickView::Ready);
            view.show();
            QVERIFY(QTest::qWaitForWindowExposed(&view));
            const bool effectsDrawn = QGuiApplication::platformName() != QLatin1String("offscreen");
            if (name == QLatin1String("effects") && effectsDrawn)
                view.rootObject()->property("blur").value<QObject *>()->setProperty(
                    "blurred", true);
            QTest::qWait(1000); // entry animations (the longest, a blur-scale, 0.9 s) settle
            const QImage image = view.grabWindow();
            QCOMPARE(image.size(), QSize(1000, 940) * view.devicePixelRatio());
            const QString kind = effectsDrawn ? QStringLiteral("-gl") : QString();
            const QString path = m_folder + QLatin1Char('/') + name + kind
                + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"));
            QVERIFY(image.save(path));
            qInfo("wrote %s", qPrintable(path));
            const QColor corner = image.pixelColor(2, image.height() - 2);
            QCOMPARE(corner.lightness() < 128, dark);
            int differing = 0;
            for (int y = 0; y < image.height(); y += 7)
                for (int x = 0; x < image.width(); x += 7)
                    differing += image.pixelColor(x, y) != corner;
            QVERIFY(differing > 500);
            if (name == QLatin1String("effects") && effectsDrawn) {
                checkEffects(view, image, corner);
                if (QTest::currentTestFailed())
                    return;
            }
        }
        Theme::shared().setDark(false);
    }

private:
    // The first item under `item` made from the QML type `type`.
    static QQuickItem *findByType(QQuickItem *item, QLatin1StringView type)
    {
        if (QLatin1StringView(item->metaObject()->className()).startsWith(type))
            return item;
        for (QQuickItem *child : item->childItems()) {
            if (QQuickItem *found = findByType(child, type))
                return found;
        }
        return nullptr;
    }

    // What only shaders draw: the app background's shadow darkens the page above it, and the
    // blurred box spills past its own edge onto the page.
    static void checkEffects(QQuickView &view, const QImage &image, const QColor &page)
    {
        const qreal ratio = view.devicePixelRatio();
        const auto at = [&](QPointF point) { return image.pixelColor((point * ratio).toPoint()); };
        QQuickItem *shadowed
            = findByType(view.rootObject(), QLatin1StringView("ShadowedAppBackground"));
        QVERIFY(shadowed);
        const QRectF bar = shadowed->mapRectToScene(shadowed->boundingRect());
        const QColor above = at(QPointF(bar.center().x(), bar.top() - 5));
        QVERIFY2(
            above.red() < page.red() && above.green() < page.green() && above.blue() < page.blue(),
            qPrintable(QStringLiteral("no shadow above the bar: %1 on %2")
                           .arg(above.name(), page.name())));
        auto *blur
            = qobject_cast<QQuickItem *>(view.rootObject()->property("blur").value<QObject *>());
        QVERIFY(blur);
        const QRectF box = blur->mapRectToScene(blur->boundingRect());
        const QColor spill = at(QPointF(box.left() - 3, box.center().y()));
        QVERIFY2(spill != page,
            qPrintable(QStringLiteral("the blur stops at its edge: %1").arg(spill.name())));
    }

    QString m_folder = QStringLiteral(SCREENSHOT_FOLDER);
};

QTEST_MAIN(TstUiScreenshots)
#include "tst_ui_screenshots.moc"
