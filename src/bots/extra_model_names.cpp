// Kept apart from the model-API code: the request layer declares names of its own that the
// model-API headers declare too.
#include "bots/prompter.h"
#include "server/main_user.h"

namespace quillora {

QStringList mergeExtraModelNames(const QStringList &names)
{
    return mergeExtraModelNames(names, MainUser::extraSetting().support_models);
}

} // namespace quillora
