/*
 * Checks that a window or item dressed once goes on showing the controls' palette through later
 * changes of look. Each data row is a sequence of light and dark; the test dresses a window
 * holding nested items, sets the looks in turn and compares the colours of the window and its
 * innermost item. The theme is shared by all rows, so a row sets its own first look before
 * dressing anything.
 */
#include "ui/theme.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace quillora;

namespace {

const std::pair<const char *, QPalette::ColorRole> kRoles[] = {
    {"window", QPalette::Window},
    {"windowText", QPalette::WindowText},
    {"base", QPalette::Base},
    {"alternateBase", QPalette::AlternateBase},
    {"text", QPalette::Text},
    {"placeholderText", QPalette::PlaceholderText},
    {"button", QPalette::Button},
    {"buttonText", QPalette::ButtonText},
    {"brightText", QPalette::BrightText},
    {"light", QPalette::Light},
    {"midlight", QPalette::Midlight},
    {"mid", QPalette::Mid},
    {"dark", QPalette::Dark},
    {"shadow", QPalette::Shadow},
    {"highlight", QPalette::Highlight},
    {"highlightedText", QPalette::HighlightedText},
    {"link", QPalette::Link},
    {"toolTipBase", QPalette::ToolTipBase},
    {"toolTipText", QPalette::ToolTipText},
};

// Every role of every group of an item's palette against the controls' palette of that look.
void compareDressed(QObject *item, bool dark)
{
    const QPalette expected = Theme::controlPalette(dark, QGuiApplication::palette());
    // Qt Quick's palette type is not public C++, so the palette, its groups and its colours are
    // read by property name, as QML would.
    auto *palette = item->property("palette").value<QObject *>();
    QVERIFY(palette);
    for (const auto &[groupName, group] :
        {std::pair {"active", QPalette::Active}, std::pair {"inactive", QPalette::Inactive},
            std::pair {"disabled", QPalette::Disabled}}) {
        auto *colors = palette->property(groupName).value<QObject *>();
        QVERIFY(colors);
        for (const auto &[roleName, role] : kRoles) {
            // Names the colour that differs, such as "disabled.link".
            const auto where = QByteArray(groupName) + '.' + roleName;
            QVERIFY2(colors->property(roleName).value<QColor>() == expected.color(group, role),
                where.constData());
        }
    }
}

} // namespace

// A dressed window, and the items inside it, carry the controls' palette of the current look.
class TstThemeDress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void followsTheLook_data()
    {
        QTest::addColumn<QList<bool>>("looks");
        QTest::newRow("light") << QList<bool> {false};
        QTest::newRow("dark") << QList<bool> {true};
        QTest::newRow("dark, then light again") << QList<bool> {true, false};
        QTest::newRow("light, dark, light, dark") << QList<bool> {false, true, false, true};
    }

    void followsTheLook()
    {
        QFETCH(QList<bool>, looks);
        Theme &theme = Theme::shared();
        // Dressing happens in the row's first look, so the first pass of the loop tests the
        // dressing itself and later passes test a switch.
        theme.setDark(looks.first());
        QQuickWindow window;
        auto *child = new QQuickItem(window.contentItem());
        // Two levels down, so the palette has to travel through an item nobody dressed.
        auto *grandchild = new QQuickItem(child);
        theme.dress(&window);
        for (bool dark : looks) {
            theme.setDark(dark);
            compareDressed(&window, dark);
            compareDressed(grandchild, dark);
        }
        // An item dressed after a change of look gets the look of now.
        QQuickItem later;
        // Outside any window, so nothing but this call can give it the palette.
        theme.dress(&later);
        compareDressed(&later, looks.last());
    }
};

QTEST_MAIN(TstThemeDress)
#include "tst_theme_dress.moc"
