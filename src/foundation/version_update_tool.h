#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QUrl>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace quillora {

// Compares the running version with the one the store's lookup service lists and, when the
// store has a newer one, offers to open the store page. It only informs: nothing is downloaded
// or run. The lookup host comes from the deployment settings; without one the check is off.
class VersionUpdateTool : public QObject
{
    Q_OBJECT

public:
    // Shows the offer: title "发现新版本", the text, and the buttons "立即更新" / "以后再说".
    // `accept` is called when the user picks the first one.
    using Prompt = std::function<void(
        const QString &title, const QString &text, std::function<void()> accept)>;
    using Opener = std::function<bool(const QUrl &url)>;

    static VersionUpdateTool &sharedInstance();

    explicit VersionUpdateTool(QNetworkAccessManager *network = nullptr, QObject *parent = nullptr);

    [[nodiscard]] QString appleID() const { return m_appleID; }
    void setAppleID(const QString &id) { m_appleID = id; }
    [[nodiscard]] QString appGroup() const { return m_appGroup; }
    void setAppGroup(const QString &group) { m_appGroup = group; }
    [[nodiscard]] bool distrubuteByCustomWeb() const { return m_distrubuteByCustomWeb; }
    void setDistrubuteByCustomWeb(bool on) { m_distrubuteByCustomWeb = on; }

    // "https://" + the deployment's lookup host, or empty when none is configured.
    [[nodiscard]] QUrl lookupBase() const;
    void setLookupBaseForTesting(const QUrl &base) { m_lookupBase = base; }
    void setPrompt(Prompt prompt) { m_prompt = std::move(prompt); }
    void setOpener(Opener opener) { m_opener = std::move(opener); }
    void setCurrentVersionForTesting(const QString &v) { m_currentVersion = v; }

    // The store check: both lookups, the answer with the later release, and the offer when the
    // store's version is newer. Answers whether the offer was shown.
    QCoro::Task<bool> versionUpdate();
    // POST "id=<appleID>" to the address; the parsed JSON object, or nothing on any failure.
    QCoro::Task<std::optional<QJsonObject>> lookup(const QUrl &url);
    // Opens the store page of the last check, over https only.
    bool openURLInAppKit();

    // The review flag: whether the running build is newer than the store page says.
    QCoro::Task<bool> isReview();
    QCoro::Task<std::optional<QString>> getLatestVersionNumberForMacApp(const QString &storeId);
    bool saveReviewTagByCompareIfNeeded(const std::optional<QString> &latest);
    [[nodiscard]] static bool getIsReview();

    [[nodiscard]] QJsonObject info() const { return m_info; }
    [[nodiscard]] QString curVersion() const;

    // The offer's texts, also used by the update check of the menu.
    [[nodiscard]] static QString offerTitle();
    [[nodiscard]] static QString offerText(const QString &version, const QString &releaseNotes);
    [[nodiscard]] static QString offerAcceptText();
    [[nodiscard]] static QString offerLaterText();

    static QJsonObject chooseAnswer(const QJsonObject &regional, const QJsonObject &global);
    static QString currentVersionReleaseDate(const QJsonObject &answer);
    static QString appstoreVersion(const QJsonObject &answer);
    // Part by part as integers; a missing part reads 0.
    static bool isNeedUpdate(const QString &storeVersion, const QString &currentVersion);
    static bool isReview(const QString &storeVersion, const QString &currentVersion);
    static std::optional<QString> versionInStorePage(const QString &html);

Q_SIGNALS:
    void updateOffered(const QString &version, const QString &text);

private:
    QNetworkAccessManager *network() const;

    QNetworkAccessManager *m_network;
    QString m_appleID;
    QString m_appGroup;
    bool m_distrubuteByCustomWeb = false;
    QUrl m_lookupBase;
    QJsonObject m_info;
    QString m_currentVersion;
    Prompt m_prompt;
    Opener m_opener;
};

} // namespace quillora
