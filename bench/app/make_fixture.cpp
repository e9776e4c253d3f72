// Fills a home folder for the start-up benchmark: 1,000 stored conversations with two exchanges
// each, and a signed-in user whose picture the image cache holds from an earlier run. Run with HOME
// and the XDG folders pointing at that folder.
#include "bots/bot_file.h"
#include "server/main_user.h"
#include "store/core_data_stack.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QNetworkCacheMetaData>
#include <QNetworkDiskCache>
#include <QStandardPaths>

using namespace quillora;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quillora"));
    QCoreApplication::setApplicationName(QStringLiteral("quillora"));

    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir().mkpath(folder);
    CoreDataStack store(folder + QStringLiteral("/App.sqlite"));
    for (int i = 0; i < 1000; ++i) {
        const StoreResult<Bot> bot
            = store.insertBot(createBot(BotAPIType::chatgpt, QStringLiteral("对话 %1").arg(i)),
                BotType::conversaion());
        if (!bot)
            qFatal("the store refused a conversation");
        for (int j = 0; j < 2; ++j) {
            UserChatGPTPair pair;
            pair.id = WrappedID::makeUuid();
            pair.user = QStringLiteral("第 %1 个问题").arg(j);
            pair.gpt = QStringLiteral("一个不长不短的回答，").repeated(20);
            pair.resSuccess = true;
            pair.timestamp = QDateTime::currentDateTimeUtc();
            if (!store.insertChatPair(pair, bot->id))
                qFatal("the store refused an exchange");
        }
    }
    QuilloraUser user;
    user.UserID = QStringLiteral("bench-user");
    user.Avatar = QStringLiteral("https://img.example.test/bench.png");
    MainUser::saveCurrent(MainUser(user, HankoCreateUserResponse {}));

    // Where the window's image manager keeps what it fetched, fresh for a day as a picture
    // host would say.
    QNetworkDiskCache cache;
    cache.setCacheDirectory(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
        + QStringLiteral("/images"));
    QNetworkCacheMetaData picture;
    picture.setUrl(QUrl(user.Avatar.value()));
    picture.setSaveToDisk(true);
    picture.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(1));
    picture.setRawHeaders({{"Content-Type", "image/png"}});
    picture.setAttributes({{QNetworkRequest::HttpStatusCodeAttribute, 200}});
    QImage image(80, 80, QImage::Format_RGB32);
    image.fill(QColor(70, 130, 180));
    QIODevice *data = cache.prepare(picture);
    if (!data || !image.save(data, "PNG"))
        qFatal("the image cache refused the picture");
    cache.insert(data);
    return 0;
}
