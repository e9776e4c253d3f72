/*
 * Installs Qt's translation catalogues for a locale and adds a small translator with built-in
 * texts when the language is Chinese. Qt searches the newest translator first, so lookups reach
 * the built-in texts before the catalogues. The application object owns the translators, so they
 * stay in use until it is destroyed.
 */
#include "foundation/qt_translations.h"

#include "foundation/logging.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QTranslator>

namespace quillora {

namespace {

// Texts of Qt Quick's own file dialog missing from the Chinese catalogues of this Qt.
class QuickDialogTexts : public QTranslator
{
public:
    explicit QuickDialogTexts(QObject *parent)
        : QTranslator(parent)
    {
    }

    // With no catalogue loaded the base class would answer true, and Qt sends no language change
    // event for an empty translator.
    [[nodiscard]] bool isEmpty() const override { return false; }

    [[nodiscard]] QString translate(const char *context, const char *sourceText,
        const char *disambiguation, int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        static const QHash<QByteArray, QString> fileDialog {
            {"File name", QStringLiteral("文件名")},
            {"Filter", QStringLiteral("过滤器")},
        };
        if (qstrcmp(context, "FileDialog") != 0 || !sourceText)
            return {};
        // An unknown text gives a null string, which makes Qt ask the next translator.
        return fileDialog.value(QByteArray(sourceText));
    }
};

} // namespace

QLocale interfaceLocale()
{
    return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
}

QStringList installQtTranslations(
    QCoreApplication &app, const QLocale &locale, const QString &folder)
{
    const QString where
        = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    QStringList installed;
    for (const QString &catalogue : {QStringLiteral("qtbase"), QStringLiteral("qtdeclarative")}) {
        auto *translator = new QTranslator(&app);
        if (!translator->load(locale, catalogue, QStringLiteral("_"), where)) {
            qCWarning(lcFoundation).noquote() << "Qt's catalogue" << catalogue << "for"
                                              << locale.name() << "not found in" << where;
            // Deleting it here keeps a translator that failed to load from lingering as a child of
            // the application.
            delete translator;
            continue;
        }
        QCoreApplication::installTranslator(translator);
        installed << catalogue;
    }
    if (locale.language() == QLocale::Chinese) {
        QCoreApplication::installTranslator(new QuickDialogTexts(&app));
        installed << QStringLiteral("file dialog");
    }
    return installed;
}

} // namespace quillora
