# The character browser, the character detail, the gallery and the prompt tutorial: their types
# and views join the Quillora.Library module (qrc:/qt/qml/Quillora/Library/qml/…). The views are
# compiled into the module's one resource with its other views (library_character_views).
target_sources(quillora_library PRIVATE
    catalogue_network.h catalogue_network.cpp
    catalogue_search.h catalogue_search.cpp
    robot_category_model.h robot_category_model.cpp
    charactor_detail.h charactor_detail.cpp
    gallery_apps_cache.h gallery_apps_cache.cpp
    gallery_model.h gallery_model.cpp
)
set(library_character_views
        qml/CharactorsView.qml
        qml/CharacterBrowserPage.qml
        qml/CharacterPickerSheet.qml
        qml/RobotMainView.qml
        qml/CategoryView.qml
        qml/RobotRow.qml
        qml/CharactorDetailView.qml
        qml/MacGallery.qml
        qml/SearchField.qml
        qml/Gallery.qml
        qml/GalleryCard.qml
        qml/TutorialView.qml
        qml/PromptTutorialCard.qml
        qml/TutorialWebPage.qml)
