/*
 * Takes a message from the input to the conversation. submit() starts submitTask(), which may stop
 * at a warning, a running exchange or a missing key, then awaits uploadImage() and hands the text
 * and the picture's address to the conversation's send. The input is emptied only after the
 * picture step has succeeded, so a refused, failed or cancelled try can be repeated. Both
 * coroutines can outlive the bar, so they check a QPointer after an await before touching members
 * again.
 */
#include "chat/input_bar.h"

#include "chat/image_attachment.h"
#include "chat/logging.h"
#include "chat/view_model.h"
#include "foundation/account_localized.h"
#include "server/network_api_interactor.h"
#include "store/model_api_settings.h"

#include <QPointer>

namespace quillora {

namespace {

// One set shared by all bars, created at first use; the callbacks may be empty, so callers test
// them first.
InputBar::WindowActions &windowActions()
{
    static InputBar::WindowActions actions;
    return actions;
}

} // namespace

void InputBar::setWindowActions(WindowActions actions)
{
    windowActions() = std::move(actions);
}

InputBar::InputBar(Conversation conversation, QObject *parent)
    : QObject(parent)
    , m_conversation(std::move(conversation))
{
}

void InputBar::setText(const QString &text)
{
    if (m_text == text)
        return;
    // canSend has no signal of its own and notifies through busyChanged. Going from "" to "a"
    // flips it and emits; "a" to "ab" does not.
    const bool could = canSend();
    m_text = text;
    Q_EMIT textChanged();
    if (could != canSend())
        Q_EMIT busyChanged();
}

void InputBar::setImageURLs(const QList<QUrl> &urls)
{
    if (m_imageURLs == urls)
        return;
    m_imageURLs = urls;
    Q_EMIT imageURLsChanged();
}

QVariant InputBar::uploadProgressValue() const
{
    // An invalid QVariant is what QML sees as undefined.
    return m_uploadProgress ? QVariant(*m_uploadProgress) : QVariant();
}

void InputBar::setUploadProgress(std::optional<double> progress)
{
    if (m_uploadProgress == progress)
        return;
    m_uploadProgress = progress;
    Q_EMIT uploadProgressChanged();
}

void InputBar::setSubmitting(bool on)
{
    if (m_submitting == on)
        return;
    m_submitting = on;
    Q_EMIT busyChanged();
}

QString InputBar::courtesyWarningText()
{
    return tr("识别到内容过短，可能会消耗多余的翻倍Token，请三思");
}

QString InputBar::gpt4WarningText()
{
    return tr("⚠️当前模型为GPT4，对话将产生高额 Token "
              "消费，请确认您已了解风险再重试一下");
}

QString InputBar::busyText()
{
    return tr("请等待当前回复结束");
}

QString InputBar::uploadFailedText()
{
    return tr("❌ 图片上传失败，请重试");
}

void InputBar::submit()
{
    // The task starts running at the call and goes on after its handle is dropped, so nothing
    // waits for it here.
    auto task = submitTask();
    Q_UNUSED(task);
}

QString InputBar::keyMissingText()
{
    return tr("未填写 API Key：请在「设置」中填写 OpenAI API Key");
}

void InputBar::openKeySettings()
{
    if (m_keyNeeded) {
        m_keyNeeded = false;
        Q_EMIT keyNeededChanged();
    }
    if (windowActions().showSettings)
        windowActions().showSettings();
}

void InputBar::cancelSubmit()
{
    // Only sets a flag, which submitTask() reads once uploadImage() returns; the upload itself is
    // not interrupted. Outside the picture step the call does nothing.
    if (m_submitting)
        m_submitCancelled = true;
}

QCoro::Task<void> InputBar::submitTask()
{
    QPointer<InputBar> self(this);
    const QString text = m_text;
    static const QStringList courtesy {
        QStringLiteral("谢谢"), QStringLiteral("再见"), QStringLiteral("好的")};
    // Matches the whole text exactly, so a longer sentence containing one of these words passes.
    // The first press only warns; the second one sends.
    if (courtesy.contains(text) && !m_courtesyWarned) {
        m_conversation.notice(courtesyWarningText(), 4.0);
        m_courtesyWarned = true;
        co_return;
    }
    // Unlike the courtesy flag, this one is not reset after a send, so the warning comes once per
    // bar.
    if (m_conversation.expensiveModel() && !m_gpt4Warned) {
        m_conversation.notice(gpt4WarningText(), 4.5);
        m_gpt4Warned = true;
        if (windowActions().shake)
            windowActions().shake();
        co_return;
    }
    if (isBusy()) {
        m_conversation.notice(busyText(), 2.5);
        co_return;
    }
    // Sent without a key the message could only come back refused; it stays in the input,
    // and the prompt leads to where the key is entered.
    if (m_conversation.keyMissing && m_conversation.keyMissing()) {
        m_conversation.notice(keyMissingText(), 4.0);
        if (!m_keyNeeded) {
            m_keyNeeded = true;
            Q_EMIT keyNeededChanged();
        }
        co_return;
    }
    if (m_keyNeeded) {
        m_keyNeeded = false;
        Q_EMIT keyNeededChanged();
    }
    setSubmitting(true);
    // Cleared for each try, or an earlier cancel would stop this message too.
    m_submitCancelled = false;
    auto uploadTask = uploadImage();
    const UploadResult upload = co_await std::move(uploadTask);
    if (!self)
        co_return;
    setSubmitting(false);
    if (upload.failed) {
        // The text and the picture stay in the input, so the user can send them again.
        if (!upload.told)
            m_conversation.notice(uploadFailedText(), 2.5);
        co_return;
    }
    // Leaves before the input is cleared, so a cancelled message keeps its text and picture.
    if (m_submitCancelled)
        co_return;
    // The input is emptied before the send is awaited, because that wait lasts until the exchange
    // ends. No member is used after it, so it needs no check of self.
    m_conversation.dismissNotices();
    m_courtesyWarned = false;
    setText(QString());
    setImageURLs({});
    QStringList images;
    if (upload.address)
        images << *upload.address;
    auto sendTask = m_conversation.send(text, images);
    co_await std::move(sendTask);
}

QCoro::Task<InputBar::UploadResult> InputBar::uploadImage()
{
    if (m_imageURLs.isEmpty())
        co_return UploadResult {};
    QPointer<InputBar> self(this);
    const QUrl url = m_imageURLs.first();
    auto loadTask = attachment::loadScaledPng(url);
    const attachment::ScaledPng loaded = co_await std::move(loadTask);
    // The value hardly matters here: submitTask() finds the bar gone as well and returns before
    // reading it.
    if (!self)
        co_return UploadResult {true, false, std::nullopt};
    if (loaded.tooLarge)
        m_conversation.notice(attachment::tooLargeText(), 2.5);
    else if (loaded.readError)
        m_conversation.notice(QStringLiteral("❌")
                + accountLocalized(QStringLiteral("不存在图片.图片读取错误")) + QStringLiteral("：")
                + *loaded.readError,
            2.5);
    const std::optional<QByteArray> &png = loaded.png;
    // told is true only if a banner was shown above; otherwise submitTask() shows the general
    // upload failure.
    if (!png)
        co_return UploadResult {true, loaded.tooLarge || loaded.readError, std::nullopt};
    // Without a product server to take it, a picture in own-key mode goes to the model inside
    // the request, as the model API takes it; the relay needs the uploaded address.
    if (!NetworkAPIInteractor::hasUploadHost()) {
        if (!useAzureAPIKey().value())
            co_return UploadResult {false, false,
                QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png->toBase64())};
        m_conversation.notice(NetworkAPIInteractor::uploadHostMissingText(), 2.5);
        co_return UploadResult {true, true, std::nullopt};
    }
    // Progress may be reported after the bar is gone, hence the guarded pointer.
    const std::function<void(double)> progress = [self](double fraction) {
        if (self)
            self->setUploadProgress(fraction);
        qCDebug(lcChat) << "上传进度:" << fraction;
    };
    auto uploadTask = attachment::uploadPng(m_uploader, *png, progress);
    const std::optional<QString> address = co_await std::move(uploadTask);
    if (!self)
        co_return UploadResult {true, false, std::nullopt};
    // Reset before the address is checked, so a failed upload does not leave its last fraction
    // showing.
    setUploadProgress(std::nullopt);
    if (!address)
        co_return UploadResult {true, false, std::nullopt};
    co_return UploadResult {false, false, address};
}

} // namespace quillora
