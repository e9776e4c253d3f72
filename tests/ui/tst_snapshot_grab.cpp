#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Quillora_UiPlugin)

// A snapshot grabbed while no script runs, as a click's export is: the engine lets go of a
// picture held only by script when any binding evaluation ends, and the copy's bindings run
// between its bands. (A Quick Test cannot show this: its test function is running throughout.)
class TstSnapshotGrab : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bandsOutliveBindings()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        QQuickView view;
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view.setSource(QUrl::fromLocalFile(QStringLiteral(UI_TEST_DATA "/SnapshotGrab.qml")));
        QCOMPARE(view.status(), QQuickView::Ready);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QObject *root = view.rootObject();
        QTRY_COMPARE(root->property("followed").toReal(), 120.0);

        QVERIFY(QMetaObject::invokeMethod(root, "start"));
        QTRY_VERIFY(root->property("done").toBool());
        const QImage picture = root->property("picture").value<QImage>();
        // Three bands of 50, 50 and 20 rows and the footer below them.
        QCOMPARE(picture.width(), 120);
        QVERIFY2(picture.height() > 120, qPrintable(QString::number(picture.height())));
        QCOMPARE(picture.pixelColor(10, 15), QColor(Qt::blue));
        QCOMPARE(picture.pixelColor(10, 105), QColor(Qt::red));
        QCOMPARE(root->property("followed").toReal(), 120.0);
    }
};

QTEST_MAIN(TstSnapshotGrab)
#include "tst_snapshot_grab.moc"
