#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

namespace quillora {

// Live voice input: listens, reports what it heard so far and, after stopListening(), the
// final transcript of the session. One shared instance per process; the speech handler that
// last claimed it is the one that acts on its signals.
class SpeechRecognizer : public QObject
{
    Q_OBJECT

public:
    enum class Authorization { NotDetermined, Denied, Restricted, Authorized };
    Q_ENUM(Authorization)

    using QObject::QObject;

    // The offline back end (pocketsphinx, English); made on first use.
    static SpeechRecognizer &shared();
    // Tests put in a recognizer of their own; nullptr restores the shared one.
    static void setSharedForTesting(SpeechRecognizer *recognizer);

    // BCP 47 code of the language to listen for ("en-US", "zh-CN", ...).
    virtual void setLanguage(const QString &code) = 0;
    [[nodiscard]] virtual QString language() const = 0;
    [[nodiscard]] virtual bool isListening() const = 0;
    // Whether the back end has a model for the language; one without ends in requestFailed.
    [[nodiscard]] virtual bool canRecognize(const QString &code) const { return true; }

    // Asks for permission (answered by authorizationChanged), then records; a language the
    // back end has no model for ends in requestFailed.
    virtual void startListening() = 0;
    // Ends the audio; the session's transcript follows in finalText (possibly empty).
    virtual void stopListening() = 0;
    // Ends the session without a transcript.
    virtual void cancel() = 0;

    [[nodiscard]] QObject *owner() const { return m_owner; }
    void setOwner(QObject *owner) { m_owner = owner; }

Q_SIGNALS:
    void partialText(const QString &text);
    void finalText(const QString &text);
    void requestFailed(const QString &error);
    void recordingFailed();
    void volumeChanged(float level);
    void authorizationChanged(
        quillora::SpeechRecognizer::Authorization status, const QString &message);

private:
    QPointer<QObject> m_owner;
};

} // namespace quillora
