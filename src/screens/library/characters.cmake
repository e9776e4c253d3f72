# The character browser, the character detail, the gallery and the prompt tutorial: their types
# and views join the Quillora.Screens module (qrc:/qt/qml/Quillora/Screens/qml/library/…).
target_sources(quillora_screens PRIVATE
    library/catalogue_network.h library/catalogue_network.cpp
    library/catalogue_search.h library/catalogue_search.cpp
    library/robot_category_model.h library/robot_category_model.cpp
    library/charactor_detail.h library/charactor_detail.cpp
    library/gallery_apps_cache.h library/gallery_apps_cache.cpp
    library/gallery_model.h library/gallery_model.cpp
)
qt_target_qml_sources(quillora_screens
    QML_FILES
        qml/library/CharactorsView.qml
        qml/library/CharactorPage.qml
        qml/library/CharacterPickerSheet.qml
        qml/library/RobotMainView.qml
        qml/library/CategoryView.qml
        qml/library/RobotRow.qml
        qml/library/CharactorDetailView.qml
        qml/library/MacGallery.qml
        qml/library/SearchField.qml
        qml/library/Gallery.qml
        qml/library/GalleryCard.qml
        qml/library/TutorialView.qml
        qml/library/PromptTutorialCard.qml
        qml/library/TutorialWebPage.qml
)

# The copy button's picture, as qrc:/quillora/icons/doc-on-doc.svg.
qt_add_resources(quillora_screens character_icons
    PREFIX /quillora/icons
    BASE ${CMAKE_SOURCE_DIR}/resources/icons
    FILES ${CMAKE_SOURCE_DIR}/resources/icons/doc-on-doc.svg
)
