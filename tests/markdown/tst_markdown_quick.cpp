#include "chat/markdown_stream_parser.h"
#include "markdown/image_network_factory.h"
#include "tls_relay.h"
#include "ui/theme.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QImage>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickTextDocument>
#include <QStandardPaths>
#include <QTextCursor>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>
#include <memory>

Q_IMPORT_QML_PLUGIN(Quillora_UiPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_MarkdownPlugin)
Q_IMPORT_QML_PLUGIN(Quillora_HudPlugin)

using namespace quillora;

namespace {

QByteArray pngBytes(const QColor &color)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// What the view tests need beyond QML: the picture servers, a desktop that records what it
// is asked to open, the look, and where screenshots go.
class MarkdownTestHelper : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList openedLinks READ openedLinks NOTIFY openedLinksChanged)

public:
    MarkdownTestHelper()
    {
        m_png = pngBytes(QColor(46, 139, 87));
        m_backend.route(
            QStringLiteral("/ok.png"), [this] { return QHttpServerResponse("image/png", m_png); });
        m_backend.route(QStringLiteral("/big.png"), [] {
            return QHttpServerResponse(
                "image/png", QByteArray(ImageNetworkAccessManager::kMaxImageBytes + 1, 'x'));
        });
        m_backendPort = quint16(m_backend.listen(QHostAddress::LocalHost));
        m_relay = std::make_unique<TlsRelay>(m_backendPort,
            QStringLiteral(QUILLORA_RELAY_DATA "/relay_test_cert.pem"),
            QStringLiteral(QUILLORA_RELAY_DATA "/relay_test_key.pem"));
        if (m_backendPort == 0 || !m_relay->start())
            qFatal("the picture servers did not start");
        m_relay->trustCertificate();
        for (const char *scheme : {"http", "https", "javascript", "quillora", "file", "mailto"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }

    [[nodiscard]] QStringList openedLinks() const { return m_opened; }

    Q_INVOKABLE void clearOpenedLinks()
    {
        m_opened.clear();
        emit openedLinksChanged();
    }
    Q_INVOKABLE void setDark(bool dark) { Theme::shared().setDark(dark); }
    Q_INVOKABLE qreal contrast(const QColor &foreground, const QColor &background) const
    {
        return Theme::contrastRatio(foreground, background);
    }
    // The size of the picture a file holds; empty when it holds none.
    Q_INVOKABLE QSize imageSize(const QUrl &file) const
    {
        return QImage(file.toLocalFile()).size();
    }

    // A fixture answer from the data folder, with the servers' ports and the inline picture.
    Q_INVOKABLE QString fixture(const QString &name) const
    {
        QFile file(QStringLiteral(MARKDOWN_TEST_DATA "/") + name);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QString text = QString::fromUtf8(file.readAll());
        text.replace(QLatin1String("RELAY"), QString::number(m_relay->baseUrl().port()));
        text.replace(QLatin1String("PLAIN"), QString::number(m_backendPort));
        text.replace(QLatin1String("PNGDATA"),
            QString::fromLatin1(pngBytes(QColor(255, 140, 0)).toBase64()));
        return text;
    }

    // The character format at a position of a rich text item: what a row of text blocks draws
    // its headings in.
    Q_INVOKABLE QVariantMap formatAt(QQuickItem *edit, int position) const
    {
        auto *document
            = edit ? edit->property("textDocument").value<QQuickTextDocument *>() : nullptr;
        if (!document)
            return {};
        QTextCursor cursor(document->textDocument());
        cursor.setPosition(position + 1); // the format of the character before the cursor
        const QTextCharFormat format = cursor.charFormat();
        return {{QStringLiteral("families"), format.fontFamilies()},
            {QStringLiteral("weight"), format.fontWeight()},
            {QStringLiteral("pixelSize"), format.intProperty(QTextFormat::FontPixelSize)},
            {QStringLiteral("color"),
                format.hasProperty(QTextFormat::ForegroundBrush)
                    ? QVariant(format.foreground().color())
                    : QVariant()}};
    }

    // Hands a view a parsed answer from C++, as a message row does, keeping only a weak hold
    // on its blocks; contentHeld() tells whether anything still holds them.
    Q_INVOKABLE void showTrackedContent(QQuickItem *view, const QString &text)
    {
        // Blocks made final by the first update come in the second's segments.
        MarkdownStreamParser parser;
        parser.extend(text.first(text.size() / 2));
        const MarkdownContent content = parser.extend(text);
        m_tracked = content.segments().isEmpty() ? nullptr : content.segments().first();
        view->setProperty("content", QVariant::fromValue(content));
    }
    Q_INVOKABLE void showOtherContent(QQuickItem *view, const QString &text)
    {
        view->setProperty("content", QVariant::fromValue(MarkdownContent::parse(text)));
    }
    Q_INVOKABLE bool contentTracked() const { return !m_tracked.expired(); }

    Q_INVOKABLE QString screenshotPath(const QString &name, bool dark) const
    {
        QDir().mkpath(QStringLiteral(SCREENSHOT_FOLDER));
        return QStringLiteral(SCREENSHOT_FOLDER "/markdown-%1-%2.png")
            .arg(name, dark ? u"dark"_qs : u"light"_qs);
    }

public Q_SLOTS:
    void open(const QUrl &url)
    {
        m_opened << url.toString();
        emit openedLinksChanged();
    }

Q_SIGNALS:
    void openedLinksChanged();

private:
    QHttpServer m_backend;
    quint16 m_backendPort = 0;
    std::unique_ptr<TlsRelay> m_relay;
    QByteArray m_png;
    QStringList m_opened;
    std::weak_ptr<const QList<MarkdownBlock>> m_tracked;
};

class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        QStandardPaths::setTestModeEnabled(true);
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        m_helper = new MarkdownTestHelper;
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        ImageNetworkFactory::install(*engine);
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        qmlRegisterSingletonInstance("Quillora.MarkdownTest", 1, 0, "MarkdownTestHelper", m_helper);
    }
    void cleanupTestCase() { Theme::shared().setDark(false); }

private:
    MarkdownTestHelper *m_helper = nullptr;
};

} // namespace

QUICK_TEST_MAIN_WITH_SETUP(tst_markdown_quick, Setup)
#include "tst_markdown_quick.moc"
