#pragma once

namespace quillora {

class GalleryNetworkInteractor;

// The runner the character browser and the gallery fetch the web templates with: the shared
// one, or the one a test put in place (a fake server on this machine).
[[nodiscard]] GalleryNetworkInteractor &catalogueNetwork();
void setCatalogueNetworkForTesting(GalleryNetworkInteractor *network);

} // namespace quillora
