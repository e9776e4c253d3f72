#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace quillora {

class NetworkAPIInteractor;
struct ChatReply;

// The input bar of one conversation: the text and the picture being written, the picture's
// upload, whether a message can go, and the send and stop actions with their one-time
// warnings. The conversation engine owns it and does the sending. GUI thread only.
class InputBar : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("reached as ViewModel.input")
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QList<QUrl> imageURLs READ imageURLs WRITE setImageURLs NOTIFY imageURLsChanged)
    // The fraction of the running image upload; undefined when none runs.
    Q_PROPERTY(QVariant uploadProgress READ uploadProgressValue NOTIFY uploadProgressChanged)
    // A message is on its way (its picture uploading or its exchange running): the bar offers
    // stop instead of send.
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY busyChanged)
    // A send was refused for want of a key; the view offers the way to the settings.
    Q_PROPERTY(bool keyNeeded READ keyNeeded NOTIFY keyNeededChanged)

public:
    // What the bar needs of its conversation.
    struct Conversation
    {
        std::function<bool()> exchangeRunning;
        // The conversation's model is GPT-4 (an expensive one).
        std::function<bool()> expensiveModel;
        std::function<void(const QString &title, double seconds)> notice;
        // Earlier banners leave the screen once a message goes.
        std::function<void()> dismissNotices;
        std::function<QCoro::Task<ChatReply>(QString text, QStringList imageURLs)> send;
        // Own-key mode towards the public API without a key: nothing is sent.
        std::function<bool()> keyMissing;
    };

    explicit InputBar(Conversation conversation, QObject *parent = nullptr);

    // What the bar asks of the window around it: the settings sheet, and a shake of the bar.
    // The chat views library sets them when it is linked; a program without a window has none.
    struct WindowActions
    {
        std::function<void()> showSettings;
        std::function<void()> shake;
    };
    static void setWindowActions(WindowActions actions);

    [[nodiscard]] QString text() const { return m_text; }
    void setText(const QString &text);
    [[nodiscard]] QList<QUrl> imageURLs() const { return m_imageURLs; }
    void setImageURLs(const QList<QUrl> &urls);
    [[nodiscard]] std::optional<double> uploadProgress() const { return m_uploadProgress; }
    [[nodiscard]] QVariant uploadProgressValue() const;
    // The picture is being read or uploaded.
    [[nodiscard]] bool isSubmitting() const { return m_submitting; }
    [[nodiscard]] bool isBusy() const { return m_submitting || m_conversation.exchangeRunning(); }
    [[nodiscard]] bool canSend() const { return !isBusy() && !m_text.isEmpty(); }

    void setUploader(NetworkAPIInteractor *uploader) { m_uploader = uploader; }

    // The send action: the one-time warnings, then the attached picture, then the message.
    // Returns when the message has been answered, failed or was refused.
    QCoro::Task<void> submitTask();
    Q_INVOKABLE void submit();
    [[nodiscard]] bool keyNeeded() const { return m_keyNeeded; }
    // The tap on the missing-key prompt: the settings sheet, where the key is entered.
    Q_INVOKABLE void openKeySettings();
    // Cancels a running upload: its message is not sent. The engine stops its exchanges.
    void cancelSubmit();
    // The conversation's exchange started or ended.
    void exchangeStateChanged() { Q_EMIT busyChanged(); }

    // Banner texts.
    static QString courtesyWarningText();
    static QString keyMissingText();
    static QString gpt4WarningText();
    static QString busyText();
    static QString uploadFailedText();

Q_SIGNALS:
    void textChanged();
    void imageURLsChanged();
    void uploadProgressChanged();
    void busyChanged();
    void keyNeededChanged();

private:
    struct UploadResult
    {
        bool failed = false;
        bool told = false; // the user has already been shown why
        std::optional<QString> address;
    };

    QCoro::Task<UploadResult> uploadImage();
    void setUploadProgress(std::optional<double> progress);
    void setSubmitting(bool on);

    Conversation m_conversation;
    QString m_text;
    QList<QUrl> m_imageURLs;
    std::optional<double> m_uploadProgress;
    NetworkAPIInteractor *m_uploader = nullptr;
    bool m_courtesyWarned = false;
    bool m_keyNeeded = false;
    bool m_gpt4Warned = false;
    bool m_submitting = false;
    bool m_submitCancelled = false;
};

} // namespace quillora
