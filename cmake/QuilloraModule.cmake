# quillora_add_test(<name> SOURCES <files...> LIBS <targets...> [ENVIRONMENT <VAR=value...>]
#                   [WRAPPER <command...>])
# Builds one Qt Test executable and registers it with CTest. Tests run offscreen with their own
# temporary HOME and XDG folders, so they never see the user's files.
function(quillora_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENVIRONMENT;WRAPPER" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
    quillora_register_test(${name} ENVIRONMENT ${ARG_ENVIRONMENT} WRAPPER ${ARG_WRAPPER})
endfunction()

# quillora_register_test(<name> [TARGET <executable>] [ENVIRONMENT <VAR=value...>] [WRAPPER <command...>]
#                        [ARGS <args...>])
# Registers the built executable <name> (or TARGET, run under another name) with CTest in the tests' sandbox: offscreen, its own
# temporary HOME and XDG folders, and no session bus unless the test starts its own.
function(quillora_register_test name)
    cmake_parse_arguments(ARG "" "TARGET" "ENVIRONMENT;WRAPPER;ARGS" ${ARGN})
    if(NOT ARG_TARGET)
        set(ARG_TARGET ${name})
    endif()
    set(home ${CMAKE_CURRENT_BINARY_DIR}/${name}.home)
    add_test(NAME ${name}
             COMMAND ${CMAKE_COMMAND} -E env
                     HOME=${home} XDG_CONFIG_HOME=${home}/.config XDG_DATA_HOME=${home}/.local/share
                     XDG_CACHE_HOME=${home}/.cache XDG_RUNTIME_DIR=${home}/run
                     QT_QPA_PLATFORM=offscreen
                     # No test reaches the developer's own keyring; tests that need a bus start one.
                     DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent ${ARG_ENVIRONMENT}
                     ${CMAKE_SOURCE_DIR}/scripts/with-home ${home}
                     ${ARG_WRAPPER} $<TARGET_FILE:${ARG_TARGET}> ${ARG_ARGS})
    set_tests_properties(${name} PROPERTIES TIMEOUT 300)
endfunction()

# A Qt Quick Test over the QML files in this folder's qml/, with the build's QML modules.
function(quillora_register_quick_test name)
    quillora_register_test(${name} ARGS -import ${CMAKE_BINARY_DIR}/qml -input ${CMAKE_CURRENT_SOURCE_DIR}/qml)
endfunction()
