#pragma once

// A speech recognizer that hears nothing by itself: tests count what is asked of it and send
// its signals by hand.
#include "chat/speech_recognizer.h"

namespace quillora::test {

class FakeRecognizer : public SpeechRecognizer
{
public:
    QString lang;
    bool listening = false;
    int starts = 0;
    int stops = 0;
    int cancels = 0;
    void setLanguage(const QString &code) override { lang = code; }
    QString language() const override { return lang; }
    bool isListening() const override { return listening; }
    void startListening() override
    {
        listening = true;
        ++starts;
    }
    void stopListening() override
    {
        listening = false;
        ++stops;
    }
    void cancel() override
    {
        listening = false;
        ++cancels;
    }
};

} // namespace quillora::test
