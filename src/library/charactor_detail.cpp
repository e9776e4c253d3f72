/*
 * Takes the robot out of the given page and offers it for display, copying and starting a chat.
 * setPage keeps its own copy and fills the phrase model from it; the two actions then work on that
 * copy.
 */
#include "charactor_detail.h"

#include "foundation/color_hex.h"
#include "foundation/notification_bus.h"
#include "screens/phrase_list_model.h"
#include "ui/paste_board.h"
#include "window/notification_names.h"
#include "window/page.h"

namespace quillora {

CharactorDetail::CharactorDetail(QObject *parent)
    : QObject(parent)
    , m_phrases(new PhraseListModel(this))
{
}

void CharactorDetail::setPage(const QVariant &page)
{
    m_page = page;
    const std::optional<Page> given = pageFromVariant(page);
    // Falling back to a default robot clears what the previous page showed, phrases included.
    m_robot = given && given->robot() ? *given->robot() : GPTRobot();
    m_phrases->setWords(m_robot.commonWords());
    Q_EMIT robotChanged();
}

QColor CharactorDetail::color() const
{
    return m_robot.bkgColor ? colorFromHex(*m_robot.bkgColor) : QColor();
}

void CharactorDetail::copyPrompt() const
{
    PasteBoard::copyToPasteboard(m_robot.Prompt);
}

void CharactorDetail::startChat() const
{
    // The whole robot travels in the variant, so the receiver needs nothing from this object.
    NotificationBus::shared().post(QString(notifications::newChat), QVariant::fromValue(m_robot));
}

} // namespace quillora
