// The floor of this stack for bench_ask_vs_curl: a Qt program that only sends the request
// (QCoreApplication and QNetworkAccessManager) and prints the body, as curl does.
//
//   bare_qt_request URL BODY
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    QNetworkAccessManager nam;
    QNetworkRequest request(QUrl(QString::fromUtf8(argv[1])));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("Authorization", "Bearer sk-bench");
    QNetworkReply *reply = nam.post(request, QByteArray(argv[2]));
    QObject::connect(reply, &QNetworkReply::finished, &app, [&] {
        const QByteArray body = reply->readAll();
        std::fwrite(body.constData(), 1, size_t(body.size()), stdout);
        app.exit(reply->error() == QNetworkReply::NoError ? 0 : 1);
    });
    return app.exec();
}
