/*
 * Checks where a feature's module is looked for, how an entry point in it is resolved, and what
 * callers get on failure. A module name leads to a library file, and a symbol name to an address
 * in it or to null with an error text. The folder set for testing outlasts the call that sets it,
 * so the test that changes it also puts the usual lookup back.
 */
#include "platform/native_module.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace quillora;

// The optional features' modules as a program run from the build tree finds them, and what a
// caller gets when one cannot be had.
class TstNativeModule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void buildTreeModuleLoads();
    void failures_data();
    void failures();
    void testFolderReplacesTheLookup();
};

void TstNativeModule::buildTreeModuleLoads()
{
    const QString path = native_module::path("qrcode");
    QCOMPARE(path, QStringLiteral(QUILLORA_MODULES_BUILT "/libquillora_qrcode.so"));
    QVERIFY(QFileInfo(path).isFile());
    QString error;
    QVERIFY(native_module::resolve("qrcode", "quilloraQrEncoder", &error));
    QVERIFY(error.isEmpty());
}

void TstNativeModule::failures_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("symbol");
    QTest::newRow("no such module")
        << QByteArray("nosuchfeature") << QByteArray("quilloraNoSuchFeature");
    // The library is there but the symbol is not, and the caller sees the same outcome as for a
    // missing library.
    QTest::newRow("module without the entry point")
        << QByteArray("qrcode") << QByteArray("quilloraNoSuchEntry");
}

void TstNativeModule::failures()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, symbol);
    // Said once in the log, with the reason, and answered as nothing.
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(
            QStringLiteral("the module %1 did not load: .+").arg(QString::fromLatin1(name))));
    QString error;
    QVERIFY(!native_module::resolve(name.constData(), symbol.constData(), &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(native_module::load<QObject>(name.constData(), symbol.constData()), nullptr);
}

void TstNativeModule::testFolderReplacesTheLookup()
{
    QTemporaryDir empty;
    // path() must name the file in this folder although nothing is there; the failure comes only
    // at resolve().
    native_module::setFolderForTesting(empty.path());
    QCOMPARE(
        native_module::path("qrcode"), empty.filePath(QStringLiteral("libquillora_qrcode.so")));
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("the module qrcode did not load")));
    // In a full run buildTreeModuleLoads() has already resolved this very symbol, so an answer
    // kept from then would fail here.
    QVERIFY(!native_module::resolve("qrcode", "quilloraQrEncoder"));
    native_module::setFolderForTesting({});
    QCOMPARE(native_module::path("qrcode"),
        QStringLiteral(QUILLORA_MODULES_BUILT "/libquillora_qrcode.so"));
}

QTEST_GUILESS_MAIN(TstNativeModule)
#include "tst_native_module.moc"
