# Features whose native libraries the first frame does not need live in modules of their own,
# loaded on first use (platform/native_module.h): installed as <libdir>/quillora/libquillora_<name>.so,
# built into <build>/lib/quillora so a program run from the build tree finds them the same way.
include(GNUInstallDirs)
set(QUILLORA_MODULE_BUILD_DIR ${CMAKE_BINARY_DIR}/lib/quillora)
set(QUILLORA_MODULE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/quillora)

# quillora_add_native_module(<name> SOURCES <files...> LIBS <targets...>)
# The module links only what it wraps (never our static libraries), exports only its entry point,
# and is refused at build time when it needs a symbol nothing it links defines.
function(quillora_add_native_module name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_library(quillora_${name} MODULE ${ARG_SOURCES})
    target_include_directories(quillora_${name} PRIVATE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(quillora_${name} PRIVATE ${ARG_LIBS})
    target_link_options(quillora_${name} PRIVATE -Wl,--no-undefined)
    set_target_properties(quillora_${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
                          LIBRARY_OUTPUT_DIRECTORY ${QUILLORA_MODULE_BUILD_DIR})
    install(TARGETS quillora_${name} LIBRARY DESTINATION ${QUILLORA_MODULE_INSTALL_DIR})
endfunction()
