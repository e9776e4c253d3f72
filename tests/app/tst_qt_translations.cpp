// Qt's own texts in the interface's language: its standard buttons, its file dialog's labels.
#include "foundation/qt_translations.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace quillora;

// Checks the translators that installQtTranslations puts on the application: single texts looked
// up by context, then the buttons a real DialogButtonBox builds. initTestCase runs before the
// other slots and installs the catalogues for the whole process, so the lookups after it depend on
// that one call. The last test makes a call of its own, with German and an empty folder, and
// expects nothing installed.
class TstQtTranslations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The style has to be chosen before any QML that imports Qt Quick Controls is loaded, as
        // standardButtonsReadChinese does later.
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        // Before: Qt speaks English.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
        // The lists are compared in order, so a catalogue that is missing or reported in another
        // place fails here, before any single text is looked up.
        QCOMPARE(installQtTranslations(*QCoreApplication::instance()),
            (QStringList {QStringLiteral("qtbase"), QStringLiteral("qtdeclarative"),
                QStringLiteral("file dialog")}));
    }

    void qtTexts_data()
    {
        QTest::addColumn<QByteArray>("context");
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QString>("expected");
        QTest::newRow("standard OK") << QByteArray("QPlatformTheme") << QByteArray("OK") << "确定";
        QTest::newRow("standard Cancel")
            << QByteArray("QPlatformTheme") << QByteArray("Cancel") << "取消";
        QTest::newRow("standard Open")
            << QByteArray("QPlatformTheme") << QByteArray("Open") << "打开";
        QTest::newRow("standard Save")
            << QByteArray("QPlatformTheme") << QByteArray("Save") << "保存";
        QTest::newRow("file dialog's name label")
            << QByteArray("FileDialog") << QByteArray("File name") << "文件名";
        QTest::newRow("file dialog's filter label")
            << QByteArray("FileDialog") << QByteArray("Filter") << "过滤器";
        // translate() hands back the source text when no translator knows it, so expected equals
        // source in this row.
        QTest::newRow("our own texts are left alone")
            << QByteArray("Program") << QByteArray("窗口无法打开") << "窗口无法打开";
    }
    void qtTexts()
    {
        QFETCH(QByteArray, context);
        QFETCH(QByteArray, source);
        QFETCH(QString, expected);
        QCOMPARE(QCoreApplication::translate(context.constData(), source.constData()), expected);
    }

    // What a dialog's standard buttons read on the screen.
    void standardButtonsReadChinese()
    {
        // Declared before the component and the box, so the engine is destroyed last, after the
        // objects that depend on it.
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(R"(import QtQuick.Controls
            DialogButtonBox { standardButtons: DialogButtonBox.Ok | DialogButtonBox.Cancel })",
            QUrl());
        std::unique_ptr<QObject> box(component.create());
        QVERIFY2(box, qPrintable(component.errorString()));
        QStringList texts;
        for (int i = 0; i < box->property("count").toInt(); ++i) {
            QQuickItem *button = nullptr;
            QVERIFY(QMetaObject::invokeMethod(
                box.get(), "itemAt", Q_RETURN_ARG(QQuickItem *, button), Q_ARG(int, i)));
            texts << button->property("text").toString();
        }
        // The order of the buttons follows the platform's button layout, so both lists are sorted
        // and only the texts count.
        texts.sort();
        QStringList expected {QStringLiteral("取消"), QStringLiteral("确定")};
        expected.sort();
        QCOMPARE(texts, expected);
    }

    // A language Qt has no catalogue for installs none and says so in the log only.
    void missingCatalogueIsNotFatal()
    {
        QTemporaryDir empty;
        // Expected messages must be announced before the call that logs them; one that never
        // arrives fails the test.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("catalogue qtbase "));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("catalogue qtdeclarative "));
        QCOMPARE(installQtTranslations(
                     *QCoreApplication::instance(), QLocale(QLocale::German), empty.path()),
            QStringList());
    }
};

QTEST_MAIN(TstQtTranslations)
#include "tst_qt_translations.moc"
