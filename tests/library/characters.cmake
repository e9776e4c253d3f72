# The character browser, character detail, gallery and tutorial: their models, their views under
# Qt Quick Test, and the window end to end.
quillora_add_test(tst_robot_categories SOURCES tst_robot_categories.cpp held_server.h
                  LIBS quillora_library Qt6::Network)
quillora_add_test(tst_gallery_model SOURCES tst_gallery_model.cpp held_server.h
                  LIBS quillora_library Qt6::Network)

add_executable(tst_characters_quick characters/tst_characters_quick.cpp
               characters/characters_fixture.h held_server.h ../screens/quick_setup.h)
target_link_libraries(tst_characters_quick PRIVATE quillora_library quillora_libraryplugin quillora_screensplugin quillora_markdownplugin
                      quillora_uiplugin quillora_hudplugin quillora_chatplugin quillora_foundationplugin quillora_windowplugin
                      Qt6::QuickTest Qt6::Quick Qt6::QuickControls2 Qt6::Network)
target_compile_definitions(tst_characters_quick PRIVATE SCREENSHOT_FOLDER="${CMAKE_BINARY_DIR}/screenshots/library")
quillora_register_test(tst_characters_quick
                       ARGS -import ${CMAKE_BINARY_DIR}/qml -input ${CMAKE_CURRENT_SOURCE_DIR}/characters)

quillora_add_test(tst_library_window SOURCES tst_library_window.cpp LIBS quillora_app Qt6::Quick)
target_compile_definitions(tst_library_window PRIVATE SCREENSHOT_FOLDER="${CMAKE_BINARY_DIR}/screenshots/library")

# The emoji the catalogues show, in the font of their tiles.
quillora_add_test(tst_catalogue_emoji SOURCES tst_catalogue_emoji.cpp LIBS quillora_library)
