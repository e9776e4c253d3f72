#pragma once

#include "bots/gpt_robot.h"

#include <QColor>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace quillora {

class PhraseListModel;

// What the character detail screen shows of the robot its page carries, and its two actions.
class CharactorDetail : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The window's page (Page.charactorDetail); anything else shows an empty robot.
    Q_PROPERTY(QVariant page READ page WRITE setPage NOTIFY robotChanged)
    Q_PROPERTY(QString name READ name NOTIFY robotChanged)
    Q_PROPERTY(QString prompt READ prompt NOTIFY robotChanged)
    Q_PROPERTY(QString signature READ signature NOTIFY robotChanged)
    Q_PROPERTY(QString emoji READ emoji NOTIFY robotChanged)
    Q_PROPERTY(bool hasEmoji READ hasEmoji NOTIFY robotChanged)
    // The robot's colour; without one the screen takes the brand colour.
    Q_PROPERTY(QColor color READ color NOTIFY robotChanged)
    Q_PROPERTY(bool hasColor READ hasColor NOTIFY robotChanged)
    // The robot's phrases, read-only here.
    Q_PROPERTY(quillora::PhraseListModel *phrases READ phrases CONSTANT)

public:
    explicit CharactorDetail(QObject *parent = nullptr);

    [[nodiscard]] QVariant page() const { return m_page; }
    void setPage(const QVariant &page);
    [[nodiscard]] const GPTRobot &robot() const { return m_robot; }
    [[nodiscard]] QString name() const { return m_robot.Name; }
    [[nodiscard]] QString prompt() const { return m_robot.Prompt; }
    [[nodiscard]] QString signature() const { return m_robot.Signature; }
    [[nodiscard]] QString emoji() const { return m_robot.emoji.value_or(QString()); }
    [[nodiscard]] bool hasEmoji() const { return m_robot.emoji.has_value(); }
    [[nodiscard]] QColor color() const;
    [[nodiscard]] bool hasColor() const { return m_robot.bkgColor.has_value(); }
    [[nodiscard]] PhraseListModel *phrases() const { return m_phrases; }

    // The prompt alone goes to the clipboard; the banner says how it went.
    Q_INVOKABLE void copyPrompt() const;
    // Announces a new chat with the robot; the window's selection state stores and opens it.
    Q_INVOKABLE void startChat() const;

Q_SIGNALS:
    void robotChanged();

private:
    QVariant m_page;
    GPTRobot m_robot;
    PhraseListModel *m_phrases;
};

} // namespace quillora
