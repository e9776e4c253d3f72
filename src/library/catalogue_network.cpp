/*
 * Returns the runner a test has set, or the shared one while the pointer is null; the pointer is
 * not owned.
 */
#include "catalogue_network.h"

#include "bots/gallery_network.h"

namespace quillora {

namespace {
GalleryNetworkInteractor *testNetwork = nullptr;
} // namespace

GalleryNetworkInteractor &catalogueNetwork()
{
    return testNetwork ? *testNetwork : GalleryNetworkInteractor::shared();
}

void setCatalogueNetworkForTesting(GalleryNetworkInteractor *network)
{
    testNetwork = network;
}

} // namespace quillora
