# How fast the tree builds: the linker, debug information and precompiled headers.
include(CheckLinkerFlag)

# lld links the many test programs in a fraction of the default linker's time; without it the
# default linker is used.
option(QUILLORA_USE_LLD "Link with lld when it is installed" ON)
if(QUILLORA_USE_LLD)
    check_linker_flag(CXX -fuse-ld=lld QUILLORA_HAVE_LLD)
    if(QUILLORA_HAVE_LLD)
        add_link_options(-fuse-ld=lld)
    endif()
endif()

# Line tables name the function and line of every frame of a crash report's backtrace; the full
# debug information of -g took a quarter of each compile. QUILLORA_FULL_DEBUG_INFO keeps it for
# a debugging session.
option(QUILLORA_FULL_DEBUG_INFO "Full debug information (-g) in RelWithDebInfo builds" OFF)
if(NOT QUILLORA_FULL_DEBUG_INFO AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1>)
endif()

# Precompiled headers: every target that uses Qt compiles its sources (and moc's) against one of
# three precompiled header sets, built once for the program's and the benchmarks' objects and once
# for the test objects, which are neither optimised nor carry debug information (a set built with
# debug information serves objects without it). GCC refuses a precompiled header built with a
# macro its user does not define (__OPTIMIZE__ too), so each set is built with the definitions of
# the Qt targets it needs only, and used only by targets that link them.
option(QUILLORA_PRECOMPILE_HEADERS "Compile the common Qt headers once" ON)
set(QUILLORA_PCH_FAMILIES core qml quick)
set(QUILLORA_PCH_LIBS_core Qt6::Core)
set(QUILLORA_PCH_LIBS_qml Qt6::Core Qt6::Gui Qt6::Network Qt6::Qml QCoro6::Core)
set(QUILLORA_PCH_LIBS_quick Qt6::Core Qt6::Gui Qt6::Network Qt6::Qml QCoro6::Core Qt6::Quick)

# Sets <out> to the Qt and QCoro targets whose compile definitions <target> gets: those it links
# itself and those their link interfaces pass on. A library linked privately by a dependency
# ($<LINK_ONLY:...>) is linked but passes on no definitions.
function(quillora_linked_closure out target)
    set(items "")
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(direct ${target} LINK_LIBRARIES)
        if(direct)
            list(APPEND items ${direct})
        endif()
    endif()
    set(closure "")
    foreach(item IN LISTS items)
        quillora_usage_closure(sub ${item})
        list(APPEND closure ${sub})
    endforeach()
    list(REMOVE_DUPLICATES closure)
    set(${out} ${closure} PARENT_SCOPE)
endfunction()

# Sets <out> to <item> when it is a Qt or QCoro target, with what its link interface passes on.
function(quillora_usage_closure out item)
    set(${out} "" PARENT_SCOPE)
    if(item MATCHES "^\\$<LINK_ONLY:" OR NOT TARGET "${item}")
        return()
    endif()
    get_target_property(aliased ${item} ALIASED_TARGET)
    if(aliased)
        set(item ${aliased})
    endif()
    get_property(known GLOBAL PROPERTY QUILLORA_USAGE_${item} SET)
    if(known)
        get_property(closure GLOBAL PROPERTY QUILLORA_USAGE_${item})
        set(${out} ${closure} PARENT_SCOPE)
        return()
    endif()
    set_property(GLOBAL PROPERTY QUILLORA_USAGE_${item} "")
    set(closure "")
    if(item MATCHES "^(Qt6|QCoro6)::")
        list(APPEND closure ${item})
    endif()
    get_target_property(interface ${item} INTERFACE_LINK_LIBRARIES)
    foreach(next IN LISTS interface)
        quillora_usage_closure(sub ${next})
        list(APPEND closure ${sub})
    endforeach()
    list(REMOVE_DUPLICATES closure)
    set_property(GLOBAL PROPERTY QUILLORA_USAGE_${item} "${closure}")
    set(${out} ${closure} PARENT_SCOPE)
endfunction()

# Sets <out> to the largest header set whose Qt targets <target> all links, or to "".
function(quillora_pch_family out target)
    quillora_linked_closure(closure ${target})
    set(chosen "")
    foreach(family IN LISTS QUILLORA_PCH_FAMILIES)
        set(all TRUE)
        foreach(lib IN LISTS QUILLORA_PCH_LIBS_${family})
            if(NOT lib IN_LIST closure)
                set(all FALSE)
            endif()
        endforeach()
        if(all)
            set(chosen ${family})
        endif()
    endforeach()
    set(${out} ${chosen} PARENT_SCOPE)
endfunction()

function(quillora_collect_targets out dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        quillora_collect_targets(more ${sub})
        list(APPEND targets ${more})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# moc's file of a target whose headers declare no Qt object is empty: loading a header set for it
# would cost a second where compiling it costs nothing.
function(quillora_skip_pch_for_empty_mocs target)
    get_target_property(automoc ${target} AUTOMOC)
    if(NOT automoc)
        return()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    set(headers "")
    foreach(source IN LISTS sources)
        if(source MATCHES "^\\$<")
            continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir})
        if(source MATCHES "\\.(h|hpp|hxx)$")
            list(APPEND headers ${source})
        elseif(source MATCHES "\\.(cpp|cxx|cc)$")
            # moc also reads the header beside a source of the same name.
            string(REGEX REPLACE "\\.[a-z]+$" ".h" beside ${source})
            list(APPEND headers ${beside})
        endif()
    endforeach()
    foreach(header IN LISTS headers)
        if(EXISTS ${header})
            file(STRINGS ${header} declares REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
            if(declares)
                return()
            endif()
        elseif(header MATCHES "^${CMAKE_BINARY_DIR}/")
            # A generated header may declare anything.
            return()
        endif()
    endforeach()
    get_target_property(autogen_dir ${target} AUTOGEN_BUILD_DIR)
    if(NOT autogen_dir)
        get_target_property(binary_dir ${target} BINARY_DIR)
        set(autogen_dir ${binary_dir}/${target}_autogen)
    endif()
    set_source_files_properties(${autogen_dir}/mocs_compilation.cpp TARGET_DIRECTORY ${target}
                                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# Defines the header sets' targets for objects of <kind> (program or test), built only when used.
# Each takes the compile options of the directory it is called in.
function(quillora_pch_hosts kind)
    if(NOT QUILLORA_PRECOMPILE_HEADERS OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        return()
    endif()
    set(empty ${CMAKE_BINARY_DIR}/pch/empty.cpp)
    file(CONFIGURE OUTPUT ${empty} CONTENT "// Only the precompiled header is built here.\n")
    foreach(family IN LISTS QUILLORA_PCH_FAMILIES)
        set(host quillora_pch_${kind}_${family})
        add_library(${host} OBJECT EXCLUDE_FROM_ALL ${empty})
        target_link_libraries(${host} PRIVATE ${QUILLORA_PCH_LIBS_${family}})
        target_precompile_headers(${host} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch/${family}.h)
        set_target_properties(${host} PROPERTIES QUILLORA_NO_PCH ON AUTOMOC OFF)
    endforeach()
endfunction()

# Called once at the end of the top-level CMakeLists.txt, when every target is known: each target
# that uses Qt reuses the largest header set it can. A target opts out with the property
# QUILLORA_NO_PCH.
function(quillora_precompile_headers)
    if(NOT QUILLORA_PRECOMPILE_HEADERS OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        return()
    endif()
    quillora_collect_targets(targets ${CMAKE_SOURCE_DIR})
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            continue()
        endif()
        get_target_property(opt_out ${target} QUILLORA_NO_PCH)
        # The resource objects are data arrays that include no Qt header worth precompiling.
        if(opt_out OR target MATCHES "_resources_[0-9]+$")
            continue()
        endif()
        quillora_pch_family(family ${target})
        if(NOT family)
            continue()
        endif()
        get_target_property(dir ${target} SOURCE_DIR)
        set(kind program)
        if(TARGET quillora_pch_test_${family} AND dir MATCHES "^${CMAKE_SOURCE_DIR}/tests(/|$)")
            set(kind test)
        endif()
        target_precompile_headers(${target} REUSE_FROM quillora_pch_${kind}_${family})
        quillora_skip_pch_for_empty_mocs(${target})
    endforeach()
endfunction()

# Unity builds: the named libraries compile their sources (and the C++ of their QML) a few at a
# time in one object, so the headers and the template instances the files of a batch share are
# compiled once. A source with options of its own is compiled alone.
option(QUILLORA_UNITY_BUILD "Compile the modules' sources in batches" ON)
set(QUILLORA_UNITY_BATCH_SIZE 8 CACHE STRING "Sources in one batch of a unity build")
function(quillora_unity_build)
    if(NOT QUILLORA_UNITY_BUILD)
        return()
    endif()
    foreach(target IN LISTS ARGN)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON
                              UNITY_BUILD_BATCH_SIZE ${QUILLORA_UNITY_BATCH_SIZE})
        # A module's QML type registrations stay an object of their own: a program that takes
        # the module's other code without its QML (the command line) must not take them, and Qt
        # Qml with them.
        get_target_property(binary_dir ${target} BINARY_DIR)
        set_source_files_properties(${binary_dir}/${target}_qmltyperegistrations.cpp
                                    TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        # GCC takes every source of a batch for a header and warns of each coroutine frame that
        # holds a file-local type (a logging category).
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
        endif()
    endforeach()
endfunction()
