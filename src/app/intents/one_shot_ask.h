#pragma once

#include "chat/view_model.h"

namespace quillora {

// One question put to a model outside the input bar, for callers without a screen (the intents).
// The request is made from the settings for the API type: the conversation's base prompt and
// the text, no history, not streamed; `model` replaces the settings' model when given.
//  - `record` true: the question runs as an exchange of the conversation (a row, a history
//    entry, a stored pair) and its reply comes back.
//  - `record` false: one request is sent and nothing changes; the joined texts of its results
//    come back, or the failure's text. A reply without any text is nothing.
// Nothing comes back, and nothing is sent, for an API type without a request or one that does
// not suit the conversation. `handle` (when given) stops an unrecorded request; a recorded one
// is stopped by the conversation's stop().
QCoro::Task<ChatReply> askOnce(ViewModel &conversation, BotAPIType apiType, QString text,
    double temperature, bool record, std::optional<QString> model = std::nullopt,
    StreamHandle *handle = nullptr);

} // namespace quillora
