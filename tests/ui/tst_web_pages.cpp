// When the program opens web pages at all: everywhere but as root, where Chromium's sandbox
// cannot start and the engine would end the program, unless the user turned the sandbox off.
#include "ui/web_pages.h"

#include <QTest>

using namespace quillora;

class TstWebPages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void allowedFor_data();
    void allowedFor();
};

void TstWebPages::allowedFor_data()
{
    QTest::addColumn<bool>("root");
    QTest::addColumn<QByteArray>("disableSandbox");
    QTest::addColumn<QByteArray>("chromiumFlags");
    QTest::addColumn<bool>("allowed");
    const QByteArray unset;
    QTest::newRow("a user") << false << unset << unset << true;
    QTest::newRow("a user, flags of his own")
        << false << unset << QByteArray("--disable-gpu") << true;
    QTest::newRow("root") << true << unset << unset << false;
    QTest::newRow("root, other flags")
        << true << unset << QByteArray("--disable-gpu --no-sandboxes") << false;
    QTest::newRow("root, sandbox off by variable") << true << QByteArray("1") << unset << true;
    QTest::newRow("root, sandbox off by flag")
        << true << unset << QByteArray("--disable-gpu  --no-sandbox") << true;
    QTest::newRow("root, the flag alone") << true << unset << QByteArray("--no-sandbox") << true;
}

void TstWebPages::allowedFor()
{
    QFETCH(bool, root);
    QFETCH(QByteArray, disableSandbox);
    QFETCH(QByteArray, chromiumFlags);
    QFETCH(bool, allowed);
    QCOMPARE(WebPages::allowedFor(root, disableSandbox, chromiumFlags), allowed);
}

QTEST_GUILESS_MAIN(TstWebPages)
#include "tst_web_pages.moc"
