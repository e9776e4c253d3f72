# quillora_add_test(<name> SOURCES <files...> LIBS <targets...> [ENVIRONMENT <VAR=value...>]
#                   [WRAPPER <command...>])
# Builds one Qt Test executable and registers it with CTest. Tests run offscreen with their own
# temporary HOME and XDG folders, so they never see the user's files.
function(quillora_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENVIRONMENT;WRAPPER" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
    set(home ${CMAKE_CURRENT_BINARY_DIR}/${name}.home)
    add_test(NAME ${name}
             COMMAND ${CMAKE_COMMAND} -E env
                     HOME=${home} XDG_CONFIG_HOME=${home}/.config XDG_DATA_HOME=${home}/.local/share
                     XDG_CACHE_HOME=${home}/.cache XDG_RUNTIME_DIR=${home}/run
                     QT_QPA_PLATFORM=offscreen
                     # No test reaches the developer's own keyring; tests that need a bus start one.
                     DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent ${ARG_ENVIRONMENT}
                     ${CMAKE_SOURCE_DIR}/scripts/with-home ${home}
                     ${ARG_WRAPPER} $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES TIMEOUT 300)
endfunction()
