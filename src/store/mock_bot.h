#pragma once

#include "store/bot.h"

#include <QObject>

namespace quillora {

// A bot that is not in the store, held for screens written for stored bots (the detail screen
// of a catalogue character). Replacing the whole bot says nothing; changing it through modify()
// announces the change first, as a stored object does.
class MockBot : public QObject
{
    Q_OBJECT

public:
    explicit MockBot(Bot bot, QObject *parent = nullptr)
        : QObject(parent)
        , m_bot(std::move(bot))
    {
    }

    [[nodiscard]] const Bot &wrappedValue() const { return m_bot; }
    void setWrappedValue(Bot bot) { m_bot = std::move(bot); }

    template<class Fn> void modify(Fn &&change)
    {
        Q_EMIT objectWillChange();
        change(m_bot);
    }

    // The record it stands for; never absent.
    [[nodiscard]] Bot convertToValueType() const { return m_bot; }
    [[nodiscard]] const WrappedID &id() const { return m_bot.id; }

    [[nodiscard]] bool operator==(const MockBot &other) const { return m_bot == other.m_bot; }

Q_SIGNALS:
    void objectWillChange();

private:
    Bot m_bot;
};

} // namespace quillora
