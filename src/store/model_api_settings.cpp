/*
 * Reads the model API's relay mode setting under the store's name.
 */
#include "store/model_api_settings.h"

namespace quillora {

bool useAzureAPI()
{
    return useAzureAPIKey().value();
}

} // namespace quillora
