#pragma once

#include <QObject>
#include <QUrl>
#include <functional>
#include <optional>

namespace quillora {

// Takes ".gpt" bot files that the user opened (from the desktop, the command line or a drop)
// and hands their contents to the bot import. Only local regular files up to kMaxBytes are
// read; a web address ending in ".gpt" is never fetched, so a page cannot push a bot into the
// store. Every refusal is logged and reported, never silent.
class BotFileOpener : public QObject
{
    Q_OBJECT

public:
    // Receives the whole file as bytes that parse as one JSON object; the callee decodes a bot
    // from them and stores it as a saved conversation. Called on the GUI thread after
    // handleOpenURL() has returned. Gives nothing when the bot was stored, else the user-facing
    // text of why not (empty for a generic one).
    using Import
        = std::function<std::optional<QString>(const QByteArray &botJson, const QUrl &source)>;
    // Receives a user-facing text for a banner.
    using Failure = std::function<void(const QString &message)>;

    static constexpr qint64 kMaxBytes = 16 * 1024 * 1024;

    explicit BotFileOpener(Import import = {}, Failure failure = {}, QObject *parent = nullptr);

    void setImport(Import import) { m_import = std::move(import); }
    void setFailure(Failure failure) { m_failure = std::move(failure); }

    // True when the URL is no bot file and normal URL handling goes on; false when it was
    // taken as one (read and imported later, or refused with a report).
    bool handleOpenURL(const QUrl &url);

    static bool isBotFileUrl(const QUrl &url);

Q_SIGNALS:
    // Only once the import has stored the bot.
    void imported(const QUrl &source);
    void failed(const QUrl &source, const QString &message);

private:
    void open(const QUrl &url);
    void fail(const QUrl &url, const QString &message, const char *reason);

    Import m_import;
    Failure m_failure;
};

} // namespace quillora
