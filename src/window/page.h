#pragma once

#include "bots/gpt_robot.h"
#include "store/bot.h"
#include "store/wrapped_id.h"

#include <QCoreApplication>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace quillora {

class Page;

// The kinds of page with the factories QML makes pages with (Pages.mine(), Pages.Chatlist …).
class Pages : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum class Kind {
        Charactor,
        Chatlist,
        BotDetail,
        GalleryDetail,
        TutorialWebView,
        Markdown,
        CharactorDetail,
        Gallery,
        Mytemplet,
        Mine,
        Star,
        Tutorial,
    };
    Q_ENUM(Kind)

    // What tapping a robot card does: open the robot's detail page, or start a chat with it.
    enum class RobotPushType { Detail = 0, Create = 1 };
    Q_ENUM(RobotPushType)

    explicit Pages(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

    Q_INVOKABLE quillora::Page charactor(quillora::Pages::RobotPushType pushType) const;
    // The whole stored record of the bot (phrases and exchanges too); the bot-less page when
    // the id names no stored bot.
    Q_INVOKABLE quillora::Page chatlist(const QString &botId) const;
    Q_INVOKABLE quillora::Page botDetail(const QString &botId) const;
    Q_INVOKABLE quillora::Page tutorialWebView(const QUrl &url) const;
    Q_INVOKABLE quillora::Page markdown(const QString &text) const;
    Q_INVOKABLE quillora::Page gallery() const;
    Q_INVOKABLE quillora::Page mytemplet() const;
    Q_INVOKABLE quillora::Page mine() const;
    Q_INVOKABLE quillora::Page star() const;
    Q_INVOKABLE quillora::Page tutorial() const;
    // The pages of the sidebar, in their order.
    Q_INVOKABLE QVariantList sidebarPages() const;
};

// One screen the window can show in a column, with what that screen needs. Immutable.
// Two pages are equal when they show the same thing; the hash follows the pages' identity,
// but different cases may share a hash value (a "mine" markdown page and the "mine" page),
// so a column compares pages, never hash values.
class Page
{
    Q_GADGET
    QML_VALUE_TYPE(page)
    Q_DECLARE_TR_FUNCTIONS(Page)
    Q_PROPERTY(quillora::Pages::Kind kind READ kind CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(quillora::Pages::RobotPushType pushType READ pushType CONSTANT)
    // The id text of the page's bot (or of the stored object a detail page shows); empty
    // without one.
    Q_PROPERTY(QString botId READ botIdText CONSTANT)
    Q_PROPERTY(QUrl url READ url CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)

public:
    using Kind = Pages::Kind;
    using RobotPushType = Pages::RobotPushType;

    // The saved-conversation list; QML needs a default.
    Page() = default;

    [[nodiscard]] static Page charactor(RobotPushType pushType);
    [[nodiscard]] static Page chatlist(std::optional<Bot> bot);
    // A stored bot's detail: the object's id and its record, when it yields one.
    [[nodiscard]] static Page botDetail(WrappedID objectId, std::optional<Bot> record);
    [[nodiscard]] static Page galleryDetail(Bot bot);
    [[nodiscard]] static Page tutorialWebView(QUrl url);
    [[nodiscard]] static Page markdown(QString text);
    [[nodiscard]] static Page charactorDetail(GPTRobot robot);
    [[nodiscard]] static Page gallery() { return Page(Kind::Gallery); }
    [[nodiscard]] static Page mytemplet() { return Page(Kind::Mytemplet); }
    [[nodiscard]] static Page mine() { return Page(Kind::Mine); }
    [[nodiscard]] static Page star() { return Page(Kind::Star); }
    [[nodiscard]] static Page tutorial() { return Page(Kind::Tutorial); }

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] RobotPushType pushType() const { return m_pushType; }
    // chatlist: its bot; galleryDetail: the transient bot; botDetail: the record.
    [[nodiscard]] const std::optional<Bot> &bot() const { return m_bot; }
    // botDetail: the stored object's id.
    [[nodiscard]] const WrappedID &objectId() const { return m_objectId; }
    [[nodiscard]] const QUrl &url() const { return m_url; }
    [[nodiscard]] const QString &text() const { return m_text; }
    [[nodiscard]] const std::optional<GPTRobot> &robot() const { return m_robot; }

    Q_INVOKABLE bool equals(const quillora::Page &other) const { return *this == other; }

    [[nodiscard]] bool operator==(const Page &other) const;

private:
    explicit Page(Kind kind)
        : m_kind(kind)
    {
    }
    [[nodiscard]] QString botIdText() const;

    Kind m_kind = Kind::Mine;
    RobotPushType m_pushType = RobotPushType::Detail;
    std::optional<Bot> m_bot;
    WrappedID m_objectId;
    QUrl m_url;
    QString m_text;
    std::optional<GPTRobot> m_robot;
};

[[nodiscard]] size_t qHash(const Page &page, size_t seed = 0);

// The page a QML value holds: a Page, or none for anything else (null, undefined).
[[nodiscard]] std::optional<Page> pageFromVariant(const QVariant &value);
[[nodiscard]] QVariant pageToVariant(const std::optional<Page> &page);

// The stored object a bot id text names: a store address, else the text itself.
[[nodiscard]] WrappedID wrappedIdFromText(const QString &text);

} // namespace quillora

Q_DECLARE_METATYPE(quillora::Page)
