// The product server address for the engine's tests; kept apart because the request layer's
// headers and the model-API client's cannot share one file.
#include "server/network_api_interactor.h"

void setServerBase(const QString &url)
{
    quillora::NetworkAPIInteractor::setBaseURL(url);
}
