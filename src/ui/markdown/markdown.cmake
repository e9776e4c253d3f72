# The Markdown message view, part of the UI kit's QML module: block model, code highlighting,
# image policy and loading, share state, and the view's components. Included by the kit's
# CMakeLists.txt, since QML files take their cache paths from the module's own folder.
set(markdown_dir ${CMAKE_CURRENT_LIST_DIR})
set(markdown_sources
    markdown_block_model.h markdown_block_model.cpp
    markdown_row.h markdown_row.cpp
    markdown_row_column.h markdown_row_column.cpp
    markdown_selection_area.h markdown_selection_area.cpp
    markdown_strike_lines.h markdown_strike_lines.cpp
    markdown_code_frame.h markdown_code_frame.cpp
    markdown_viewport.h markdown_viewport.cpp
    code_highlighter.h code_highlighter.cpp
    highlighted_code.h highlighted_code.cpp
    image_network_factory.h image_network_factory.cpp
    remote_image.h remote_image.cpp
    inkarel_global_keys.h inkarel_global_keys.cpp
    markdown_links.h markdown_links.cpp
    markdown_rich_text.h markdown_rich_text.cpp
    markdown_table_frame.h markdown_table_frame.cpp
    markdown_theme.h markdown_theme.cpp
)
list(TRANSFORM markdown_sources PREPEND ${markdown_dir}/)
target_sources(quillora_ui PRIVATE ${markdown_sources})
# The QML type registration includes these headers by their bare names.
target_include_directories(quillora_ui PRIVATE ${markdown_dir})
target_link_libraries(quillora_ui PUBLIC quillora_chat Qt6::Network)
# Code highlighting reaches GNU source-highlight only through its module (highlight_engine.h).
add_subdirectory(${markdown_dir}/highlight ${CMAKE_CURRENT_BINARY_DIR}/markdown/highlight)
add_dependencies(quillora_ui quillora_highlight)

set(markdown_qml
    ThemedMarkdownView.qml
    MarkdownText.qml
    MarkdownCodeBlock.qml
    MarkdownTable.qml
    MarkdownQuote.qml
    MarkdownList.qml
    MarkdownBreak.qml
    MarkdownImageView.qml
)
foreach(file IN LISTS markdown_qml)
    set_source_files_properties(markdown/qml/${file} PROPERTIES QT_RESOURCE_ALIAS ${file})
endforeach()
list(TRANSFORM markdown_qml PREPEND markdown/qml/)
qt_target_qml_sources(quillora_ui QML_FILES ${markdown_qml})

qt_add_resources(quillora_ui "markdown_definitions"
    PREFIX "/quillora/markdown"
    BASE ${markdown_dir}
    FILES ${markdown_dir}/generic.lang
)
qt_add_resources(quillora_ui "markdown_icons"
    PREFIX /quillora/icons
    BASE ${CMAKE_SOURCE_DIR}/resources/icons
    FILES ${CMAKE_SOURCE_DIR}/resources/icons/xmark-circle.svg
)
