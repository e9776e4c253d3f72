#pragma once

class QNetworkAccessManager;

namespace quillora {

// The one QNetworkAccessManager of the program, on the GUI thread, shared by the model-API
// client and the product server's request runner. Redirects never go to a less safe scheme.
QNetworkAccessManager &sharedNetwork();

} // namespace quillora
