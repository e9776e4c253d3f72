/*
 * Runs AppearancePortal against a fake portal that some tests put on the bus, and checks the
 * scheme it reads first, the changes it hears later and what the Theme makes of them. The scheme
 * is 1 for dark, 2 for light and 0 for no wish; Theme::isDark lets the palette's window colour
 * decide when there is no wish or no answer. The portal replies through the event loop, so each
 * test waits for ready before it reads anything.
 */
#include "fake_desktop_services.h"
#include "platform/appearance_portal.h"
#include "ui/theme.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

using namespace quillora;

// Dark mode from the desktop portal on the test's private bus, and the palette without one.
class TstAppearancePortal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // First, before anything in the process has used a D-Bus variant, and with the portal
    // appearing only later on the bus: a change must still arrive.
    void changeFromAPortalThatCameLater()
    {
        AppearancePortal portal;
        QSignalSpy ready(&portal, &AppearancePortal::ready);
        // ready also comes when nobody answers, which is why answered() is false here. The fake
        // must start after this wait, or the test would become an ordinary first read.
        QVERIFY(ready.wait(10000));
        QVERIFY(!portal.answered());
        FakeDesktopServices fake(QStringLiteral("fake-portal-late"));
        QVERIFY(fake.startPortal());
        QSignalSpy schemes(&portal, &AppearancePortal::colorSchemeChanged);
        fake.sendColorScheme(1);
        QVERIFY(schemes.wait(5000));
        QCOMPARE(portal.colorScheme(), 1);
    }

    void firstRead_data()
    {
        QTest::addColumn<uint>("scheme");
        QTest::addColumn<QColor>("window");
        QTest::addColumn<bool>("dark");
        // The window colour contradicts the scheme in the rows for 1 and 2, so they pass only if
        // the portal's wish wins over the palette.
        QTest::newRow("1 prefers dark") << 1u << QColor(Qt::white) << true;
        QTest::newRow("2 prefers light") << 2u << QColor(20, 20, 20) << false;
        QTest::newRow("0 leaves it to a dark palette") << 0u << QColor(20, 20, 20) << true;
        QTest::newRow("0 leaves it to a light palette") << 0u << QColor(Qt::white) << false;
    }
    void firstRead()
    {
        QFETCH(uint, scheme);
        QFETCH(QColor, window);
        QFETCH(bool, dark);
        FakeDesktopServices fake(QStringLiteral("fake-portal"));
        // Set before the portal object exists, so the value can only come from the first read and
        // not from a change signal.
        fake.settings.colorScheme = scheme;
        QVERIFY(fake.startPortal());
        AppearancePortal portal;
        QSignalSpy ready(&portal, &AppearancePortal::ready);
        QVERIFY(ready.wait(5000));
        QVERIFY(portal.answered());
        QCOMPARE(portal.colorScheme(), int(scheme));
        QCOMPARE(Theme::isDark(portal.colorScheme(), QPalette(window)), dark);
    }

    // A change on the desktop reaches the Theme and the application palette at once.
    void liveChange()
    {
        FakeDesktopServices fake(QStringLiteral("fake-portal-live"));
        fake.settings.colorScheme = 2;
        QVERIFY(fake.startPortal());
        AppearancePortal portal;
        QSignalSpy ready(&portal, &AppearancePortal::ready);
        QVERIFY(ready.wait(5000));
        Theme &theme = Theme::shared();
        theme.followPortal(&portal);
        QVERIFY(!theme.dark());
        QSignalSpy darkChanged(&theme, &Theme::darkChanged);
        fake.sendColorScheme(1);
        QVERIFY(darkChanged.wait(5000));
        QVERIFY(theme.dark());
        QVERIFY(QGuiApplication::palette().color(QPalette::Window).lightness() < 128);
        fake.sendColorScheme(2);
        QVERIFY(darkChanged.wait(5000));
        QVERIFY(!theme.dark());
        // Another group's setting changes nothing: the next change seen is the real one.
        QDBusMessage other = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"));
        // Same path, interface, key and value type as a real change; only the group differs.
        other << QStringLiteral("org.gnome.desktop.interface") << QStringLiteral("color-scheme")
              << QVariant::fromValue(QDBusVariant(1u));
        QDBusConnection::connectToBus(
            QDBusConnection::SessionBus, QStringLiteral("fake-portal-live"))
            .send(other);
        QSignalSpy schemes(&portal, &AppearancePortal::colorSchemeChanged);
        fake.sendColorScheme(0);
        QVERIFY(schemes.wait(5000));
        // The foreign signal carried 1. Had it been taken, 1 would stand first in the spy, ahead
        // of this 0.
        QCOMPARE(schemes.size(), 1);
        QCOMPARE(schemes.first().first().toInt(), 0);
    }

    // Nothing answers: the scheme stays unknown and the palette decides.
    void noPortal()
    {
        AppearancePortal portal;
        QSignalSpy ready(&portal, &AppearancePortal::ready);
        QVERIFY(ready.wait(10000));
        QVERIFY(!portal.answered());
        QCOMPARE(portal.colorScheme(), AppearancePortal::unknown);
        QVERIFY(Theme::isDark(portal.colorScheme(), QPalette(QColor(20, 20, 20))));
        QVERIFY(!Theme::isDark(portal.colorScheme(), QPalette(QColor(Qt::white))));
    }

    void noBus()
    {
        // No connection has this name, so there is no bus to ask. ready must still come later
        // through the event loop: emitted inside the constructor, it would be gone before the spy
        // is attached.
        AppearancePortal portal(QDBusConnection(QStringLiteral("not-connected")));
        QSignalSpy ready(&portal, &AppearancePortal::ready);
        QVERIFY(ready.wait(1000));
        QCOMPARE(portal.colorScheme(), AppearancePortal::unknown);
    }
};

QTEST_MAIN(TstAppearancePortal)
#include "tst_appearance_portal.moc"
