#pragma once

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QNetworkReply;

namespace quillora {

// A picture an answer names, fetched through the engine's network access manager (the image
// policy of ImageNetworkFactory) when the item is made, and drawn filling its frame. Unlike
// Image it reports why a load failed and logs nothing, so a view can say so in its own words.
class RemoteImage : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString errorString READ errorString NOTIFY statusChanged)
    Q_PROPERTY(QSize imageSize READ imageSize NOTIFY statusChanged)
    // Corners drawn rounded, so no layer is needed to clip the picture.
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)

public:
    enum Status { Null, Loading, Ready, Error };
    Q_ENUM(Status)

    explicit RemoteImage(QQuickItem *parent = nullptr);
    ~RemoteImage() override;

    [[nodiscard]] QUrl url() const { return m_url; }
    void setUrl(const QUrl &url);
    [[nodiscard]] Status status() const { return m_status; }
    [[nodiscard]] QString errorString() const { return m_error; }
    [[nodiscard]] QSize imageSize() const { return m_image.size(); }
    [[nodiscard]] qreal radius() const { return m_radius; }
    void setRadius(qreal radius);

    // The loaded picture as a PNG file of its own, for dragging it out of the answer; empty
    // while nothing is loaded (a drag then carries nothing). Written once per picture, under a
    // name made from its address, in a folder of the process's own that goes with it.
    Q_INVOKABLE QUrl fileForDrag();

    void paint(QPainter *painter) override;

signals:
    void urlChanged();
    void statusChanged();
    void radiusChanged();

protected:
    void componentComplete() override;

private:
    void load();
    void finish(QNetworkReply *reply);
    [[nodiscard]] static QString failureText(QNetworkReply *reply);
    void setStatus(Status status, const QString &error = {});

    QUrl m_url;
    Status m_status = Null;
    QString m_error;
    qreal m_radius = 0;
    QImage m_image;
    QPointer<QNetworkReply> m_reply;
    QString m_dragFile;
};

} // namespace quillora
