/*
 * Builds the pages the window can show and gives them titles, equality, hashes and a QVariant
 * form. Pages is the thin layer that takes texts and URLs, looks up a bot in the store where one
 * is needed, and calls the matching Page factory. A page is a kind plus the payload that kind
 * uses, and the other members stay unset. Equality and qHash() must rely on the same payload for
 * each kind, so a change to one needs the same change in the other.
 */
#include "window/page.h"

#include "store/core_data_stack.h"
#include "window/three_store.h"

namespace quillora {

namespace {

std::optional<Bot> storedBot(const QString &botId, int newestPairs = -1)
{
    StoreResult<Bot> bot = ThreeStore::shared().store().bot(wrappedIdFromText(botId), newestPairs);
    // A failed lookup becomes an empty optional, and the error itself is dropped; callers still
    // build a page without a bot.
    if (!bot)
        return std::nullopt;
    return std::move(bot).value();
}

bool sameRobot(const GPTRobot &a, const GPTRobot &b)
{
    // The same three fields feed the hash of a CharactorDetail page; comparing fewer here would
    // let equal pages hash differently.
    return a.ID == b.ID && a.Name == b.Name && a.Prompt == b.Prompt;
}

} // namespace

// --- Pages

Page Pages::charactor(RobotPushType pushType) const
{
    return Page::charactor(pushType);
}
Page Pages::chatlist(const QString &botId) const
{
    // The conversation screen reads the exchanges itself, off the window's thread.
    return Page::chatlist(storedBot(botId, 0));
}

Page Pages::botDetail(const QString &botId) const
{
    // The id is stored beside the record, so the page still knows which bot it stands for when the
    // lookup finds nothing.
    return Page::botDetail(wrappedIdFromText(botId), storedBot(botId));
}

Page Pages::tutorialWebView(const QUrl &url) const
{
    return Page::tutorialWebView(url);
}
Page Pages::markdown(const QString &text) const
{
    return Page::markdown(text);
}
Page Pages::gallery() const
{
    return Page::gallery();
}
Page Pages::mytemplet() const
{
    return Page::mytemplet();
}
Page Pages::mine() const
{
    return Page::mine();
}
Page Pages::star() const
{
    return Page::star();
}
Page Pages::tutorial() const
{
    return Page::tutorial();
}

QVariantList Pages::sidebarPages() const
{
    // Each page is wrapped as exactly the Page type, which is what pageFromVariant() checks for.
    return {QVariant::fromValue(Page::charactor(RobotPushType::Detail)),
        QVariant::fromValue(Page::mytemplet()), QVariant::fromValue(Page::mine()),
        QVariant::fromValue(Page::star()), QVariant::fromValue(Page::tutorial())};
}

// --- Page

Page Page::charactor(RobotPushType pushType)
{
    Page page(Kind::Charactor);
    page.m_pushType = pushType;
    return page;
}

Page Page::chatlist(std::optional<Bot> bot)
{
    Page page(Kind::Chatlist);
    page.m_bot = std::move(bot);
    return page;
}

Page Page::botDetail(WrappedID objectId, std::optional<Bot> record)
{
    Page page(Kind::BotDetail);
    page.m_objectId = std::move(objectId);
    page.m_bot = std::move(record);
    return page;
}

Page Page::galleryDetail(Bot bot)
{
    Page page(Kind::GalleryDetail);
    page.m_bot = std::move(bot);
    return page;
}

Page Page::tutorialWebView(QUrl url)
{
    Page page(Kind::TutorialWebView);
    page.m_url = std::move(url);
    return page;
}

Page Page::markdown(QString text)
{
    Page page(Kind::Markdown);
    page.m_text = std::move(text);
    return page;
}

Page Page::charactorDetail(GPTRobot robot)
{
    Page page(Kind::CharactorDetail);
    page.m_robot = std::move(robot);
    return page;
}

QString Page::title() const
{
    // A present but empty title stays empty.
    const auto botTitle = [this](const char *fallback) {
        // The fallback is used only when the bot or its title is absent.
        if (m_bot && m_bot->title)
            return *m_bot->title;
        // The literals are marked with QT_TR_NOOP where they are passed in, because the
        // translation tools cannot extract text from a variable. The lookup itself happens here,
        // at call time.
        return tr(fallback);
    };
    switch (m_kind) {
    case Kind::Charactor:
        return tr("角色");
    case Kind::Chatlist:
        return botTitle(QT_TR_NOOP("聊天"));
    case Kind::BotDetail:
    case Kind::GalleryDetail:
        return botTitle(QT_TR_NOOP("详情"));
    case Kind::TutorialWebView:
    case Kind::Markdown:
        return tr("详情");
    case Kind::CharactorDetail:
        return tr("角色详情");
    case Kind::Gallery:
        return tr("广场");
    case Kind::Mytemplet:
        return tr("模板");
    case Kind::Mine:
        return tr("对话");
    case Kind::Star:
        return tr("精选");
    case Kind::Tutorial:
        return tr("Prompt 进阶课程");
    }
    return {};
}

QString Page::botIdText() const
{
    // A BotDetail page answers from its own id, which is there even without a record. Other kinds
    // take the id from the bot and give an empty string when there is none.
    if (m_kind == Kind::BotDetail)
        return m_objectId.description();
    return m_bot ? m_bot->idString() : QString();
}

bool Page::operator==(const Page &other) const
{
    if (m_kind != other.m_kind)
        return false;
    switch (m_kind) {
    case Kind::Charactor:
        return m_pushType == other.m_pushType;
    case Kind::Chatlist:
    case Kind::GalleryDetail:
        // Bot equality: the same id at the same time stamp.
        return m_bot == other.m_bot;
    case Kind::BotDetail:
        // The record is left out: two pages for one bot are equal even if their records differ.
        // AppNavigator::setPath() therefore sees no change when only a record was refreshed.
        return m_objectId == other.m_objectId;
    case Kind::TutorialWebView:
        return m_url == other.m_url;
    case Kind::Markdown:
        return m_text == other.m_text;
    case Kind::CharactorDetail:
        // Compared field by field: joined texts would make robot 1 "2x" equal robot 12 "x".
        return m_robot.has_value() == other.m_robot.has_value()
            && (!m_robot || sameRobot(*m_robot, *other.m_robot));
    case Kind::Gallery:
    case Kind::Mytemplet:
    case Kind::Mine:
    case Kind::Star:
    case Kind::Tutorial:
        // These kinds carry no payload, so the matching kind is enough.
        return true;
    }
    return false;
}

size_t qHash(const Page &page, size_t seed)
{
    using Kind = Page::Kind;
    // The case itself is not hashed, so pages of different cases may collide; equality
    // always separates them.
    switch (page.kind()) {
    case Kind::Charactor:
        // The push type is part of the text because equality tells such pages apart by it.
        return qHash(QStringLiteral("charactor_") + QString::number(int(page.pushType())), seed);
    case Kind::Chatlist:
        // The leading 0 or 1 separates a page without a bot from one with a bot. With a bot, the
        // id and time stamp are hashed, the two things bot equality looks at.
        if (!page.bot())
            return ::qHash(uchar(0), seed);
        return qHashMulti(
            seed, uchar(1), page.bot()->id, page.bot()->timestamp.toMSecsSinceEpoch());
    case Kind::BotDetail:
        // Only the id, as in operator==; mixing in the record would give equal pages different
        // hashes and break lookups in a QSet or QHash.
        return qHash(page.objectId(), seed);
    case Kind::GalleryDetail:
        return page.bot()
            ? qHashMulti(seed, page.bot()->id, page.bot()->timestamp.toMSecsSinceEpoch())
            : ::qHash(uchar(0), seed);
    case Kind::TutorialWebView:
        return qHash(page.url(), seed);
    case Kind::Markdown:
        return qHash(page.text(), seed);
    case Kind::CharactorDetail:
        // The robot is optional, so its absence is handled before the fields are read.
        if (!page.robot())
            return qHash(QStringLiteral("charactorDetail_"), seed);
        return qHashMulti(seed, QStringLiteral("charactorDetail_"), page.robot()->ID,
            page.robot()->Name, page.robot()->Prompt);
    case Kind::Gallery:
        return qHash(QStringLiteral("gallery"), seed);
    case Kind::Mytemplet:
        return qHash(QStringLiteral("templet"), seed);
    case Kind::Mine:
        return qHash(QStringLiteral("mine"), seed);
    case Kind::Star:
        return qHash(QStringLiteral("star"), seed);
    case Kind::Tutorial:
        return qHash(QStringLiteral("tutorial"), seed);
    }
    return seed;
}

std::optional<Page> pageFromVariant(const QVariant &value)
{
    // Requires the exact type, so an empty or foreign variant gives nothing instead of a default
    // value from value<Page>().
    if (value.metaType() != QMetaType::fromType<Page>())
        return std::nullopt;
    return value.value<Page>();
}

QVariant pageToVariant(const std::optional<Page> &page)
{
    // No page becomes an invalid variant, which pageFromVariant() turns back into no page, so the
    // pair round-trips.
    return page ? QVariant::fromValue(*page) : QVariant();
}

WrappedID wrappedIdFromText(const QString &text)
{
    // The text is tried as a store URI first. Anything that does not parse as one is wrapped as it
    // stands, so this function reports no failure, and an unknown id shows up only when the store
    // is asked for it.
    if (auto objectId = StoreObjectId::fromUri(text))
        return WrappedID(*objectId);
    return WrappedID(text);
}

} // namespace quillora
