/*
 * Decides whether an opened URL is a bot file and, if so, reads it and passes the bytes to the
 * import callback. handleOpenURL() judges by the extension and returns before any reading; open()
 * runs later from the event loop and checks file type, size, readability and JSON shape in turn,
 * stopping at the first refusal. Refusals go through fail(), which logs, calls the failure
 * callback and then emits failed().
 */
#include "foundation/bot_file_opener.h"

#include "foundation/logging.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTimer>

namespace quillora {

BotFileOpener::BotFileOpener(Import import, Failure failure, QObject *parent)
    : QObject(parent)
    , m_import(std::move(import))
    , m_failure(std::move(failure))
{
}

bool BotFileOpener::isBotFileUrl(const QUrl &url)
{
    // The extension of the last path component, compared case-sensitively.
    const QString last = url.path().section(QLatin1Char('/'), -1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    // "bot.v2.gpt" matches because only the text after the last dot counts; "bot.GPT" and a bare
    // "gpt" do not.
    return dot >= 0 && last.mid(dot + 1) == QLatin1String("gpt");
}

bool BotFileOpener::handleOpenURL(const QUrl &url)
{
    if (!isBotFileUrl(url))
        return true;
    if (!url.isLocalFile()) {
        fail(url, tr("只能导入本地的机器人文件"), "not a local file");
        return false;
    }
    // Answer first, read afterwards, as an opened URL's handling expects.
    QTimer::singleShot(0, this, [this, url] { open(url); });
    return false;
}

void BotFileOpener::open(const QUrl &url)
{
    const QString path = url.toLocalFile();
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        fail(url, tr("无法读取机器人文件"), "no such regular file");
        return;
    }
    // Checked before opening, so an oversized file is refused without being loaded into memory.
    if (info.size() > kMaxBytes) {
        fail(url, tr("机器人文件太大"), "too large");
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(url, tr("无法读取机器人文件"), "unreadable");
        return;
    }
    // Read one byte past the cap: the file may have grown since it was measured.
    const QByteArray data = file.read(kMaxBytes + 1);
    if (data.size() > kMaxBytes) {
        fail(url, tr("机器人文件太大"), "too large");
        return;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        fail(url, tr("机器人文件格式不正确"), "not a JSON object");
        return;
    }
    qCInfo(lcFoundation) << "importing bot file" << info.fileName();
    // With no import callback the result is an empty string rather than nothing, so the file is
    // refused with the generic message instead of counting as imported.
    const std::optional<QString> refusal
        = m_import ? m_import(data, url) : std::optional(QString());
    if (refusal) {
        fail(url, refusal->isEmpty() ? tr("无法导入机器人文件") : *refusal, "import refused");
        return;
    }
    Q_EMIT imported(url);
}

void BotFileOpener::fail(const QUrl &url, const QString &message, const char *reason)
{
    // User info and query are left out of the log line because they can carry credentials.
    qCWarning(lcFoundation).nospace()
        << "bot file not imported (" << reason
        << "): " << url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
    if (m_failure)
        m_failure(message);
    Q_EMIT failed(url, message);
}

} // namespace quillora
