// Linked into every program that links the chat views library (an object of its interface):
// the conversation engine reads pictures and reaches the window's settings and shake through
// it. A program without a window links none of this and loads no image library.
#include "chat/image_decoding.h"
#include "chat/input_bar.h"
#include "foundation/global_keys.h"

namespace {

void wireChatViews()
{
    using namespace quillora;
    attachment::setDecoder(&attachment::decodeAndScale);
    InputBar::setWindowActions({
        [] { GlobalKeys::shared().setShowSettings(true); },
        [] { GlobalKeys::shared().addShakeAttempt(); },
    });
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(wireChatViews)
