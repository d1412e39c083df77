# Shared helpers of the module CMake files.

set(WEMB_WARNINGS -Wall -Wextra)
# CI fails on any warning (.ci/run sets it through scripts/test); a user's build only prints a newer
# compiler's new warnings and goes on.
option(WEMB_WERROR "Treat compiler warnings as errors" OFF)
if(WEMB_WERROR)
    add_compile_options(-Werror)
endif()
# GCC 12 takes an Asio coroutine frame's own operator delete for a mismatch with the new that made it.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    list(APPEND WEMB_WARNINGS -Wno-mismatched-new-delete)
endif()
# The test programs, their support libraries and the benchmarks: under ThreadSanitizer their own code is
# set-up and checks, so -Og (four fifths of -O1's compile time) serves, and GCC 12 also warns falsely at
# -O2 in these tests; the code they test keeps its level. Under AddressSanitizer all code is at -O0.
set(WEMB_TEST_OPTIONS ${WEMB_WARNINGS})
if(WEMB_TSAN)
    list(APPEND WEMB_TEST_OPTIONS -Og)
endif()

# wemb_module(<target> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# A library whose include paths start at the repository root: shared with WEMB_SHARED_MODULES (the
# builds with debug information), so that each test program holds only its own code and links one copy
# of each module below it; static otherwise.
function(wemb_module target)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
    if(WEMB_SHARED_MODULES)
        add_library(${target} SHARED ${ARG_SOURCES})
    else()
        add_library(${target} STATIC ${ARG_SOURCES})
    endif()
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
    target_compile_options(${target} PRIVATE ${WEMB_WARNINGS})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    # The install takes every module along when they are shared (CMakeLists.txt).
    set_property(GLOBAL APPEND PROPERTY WEMB_MODULE_TARGETS ${target})
    if(WEMB_SHARED_MODULES)
        # A module's references to its own functions (calls, vtables) bind when it is linked, not at each
        # start of each of the 2,000 test processes, which looked each one up again through the 140
        # libraries a view test loads. Its data (typeinfo, vtables, statics) still binds at run time.
        target_link_options(${target} PRIVATE LINKER:-Bsymbolic-functions)
        # A program over a static library links its private dependencies too, and tests call into them:
        # a shared one hands them on alike, so that both builds link the same.
        foreach(dep IN LISTS ARG_PRIVATE_DEPS)
            target_link_libraries(${target} INTERFACE $<LINK_ONLY:${dep}>)
        endforeach()
    endif()
endfunction()

# wemb_test(<target> LABEL <label> SOURCES ... [DEPS ...] [TIMEOUT s])
# One GoogleTest program per module; every test carries the module's label.
function(wemb_test target)
    cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;DEPS" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    add_executable(${target} ${ARG_SOURCES})
    target_compile_options(${target} PRIVATE ${WEMB_TEST_OPTIONS})
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main Threads::Threads)
    gtest_discover_tests(${target}
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT})
endfunction()

# Under ThreadSanitizer every program of the build (each test program, and the programs that tests
# start) carries the suppressions of cmake/tsan.supp, read by the sanitizer without an environment
# variable: linked into each executable, where the sanitizer looks for them.
if(WEMB_TSAN)
    set(WEMB_TSAN_SUPPRESSIONS ${CMAKE_SOURCE_DIR}/cmake/tsan.supp)
    file(READ ${WEMB_TSAN_SUPPRESSIONS} WEMB_TSAN_TEXT)
    configure_file(${CMAKE_SOURCE_DIR}/cmake/tsan.cpp.in ${CMAKE_BINARY_DIR}/cmake/tsan.cpp @ONLY)
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${WEMB_TSAN_SUPPRESSIONS})
    add_library(wemb_tsan_suppressions OBJECT ${CMAKE_BINARY_DIR}/cmake/tsan.cpp)
    link_libraries("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:wemb_tsan_suppressions>")
endif()

# wemb_test_support(<target> SOURCES ... [DEPS ...]): what the tests of a module share (test peers,
# fixtures), compiled once into a library that the test programs of this module and of the modules
# above it link.
function(wemb_test_support target)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${target} STATIC ${ARG_SOURCES})
    target_compile_options(${target} PRIVATE ${WEMB_TEST_OPTIONS})
    set_target_properties(${target} PROPERTIES WEMB_TEST_CODE ON)
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} GTest::gmock GTest::gtest Threads::Threads)
endfunction()

# wemb_bench(<target> SOURCES ... [DEPS ...]): a Google Benchmark program, built but not run by the tests.
function(wemb_bench target)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    if(NOT WEMB_BENCH)
        return()
    endif()
    find_package(benchmark REQUIRED)
    add_executable(${target} ${ARG_SOURCES})
    target_compile_options(${target} PRIVATE ${WEMB_TEST_OPTIONS})
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} benchmark::benchmark Threads::Threads)
endfunction()

# Units over Beast and TLS take up to 3 GiB each (2.7 GiB seen under the sanitizers, 2.6 at -O2, 2.0 in
# the release build): their compiles start through cmake/heavy, which lets one start when the memory
# free at that moment leaves room for it (and always when no other is compiling), so that a machine
# busy when the build was configured still compiles several at once once memory is free, and a machine
# short of it compiles them one at a time.
set(WEMB_HEAVY_MIB 3072)

# wemb_heavy(<target>...): compile these targets' units through that gate, before their launcher.
function(wemb_heavy)
    foreach(target IN LISTS ARGN)
        if(TARGET ${target})
            get_target_property(launcher ${target} CXX_COMPILER_LAUNCHER)
            if(NOT launcher)
                set(launcher "")
            endif()
            set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER
                ${CMAKE_SOURCE_DIR}/cmake/heavy ${WEMB_HEAVY_MIB} ${launcher})
        endif()
    endforeach()
endfunction()

# The library headers that most units over Asio and the protocol records parse again and again,
# precompiled once for the libraries and once for the programs (a precompiled header must match the
# unit's -fPIC or -fPIE); the programs' one adds GoogleTest. A unit that cannot use it (other settings
# of a macro it reads) parses the headers itself, and GCC says so (-Winvalid-pch).
set(WEMB_PRECOMPILED_HEADERS
    <algorithm> <chrono> <expected> <filesystem> <functional> <map> <memory> <mutex> <optional> <string>
    <string_view> <variant> <vector>
    <boost/asio/as_tuple.hpp> <boost/asio/awaitable.hpp> <boost/asio/co_spawn.hpp> <boost/asio/detached.hpp>
    <boost/asio/experimental/concurrent_channel.hpp> <boost/asio/experimental/parallel_group.hpp>
    <boost/asio/ip/tcp.hpp> <boost/asio/steady_timer.hpp> <boost/asio/strand.hpp>
    <boost/asio/use_awaitable.hpp>
    <nlohmann/json.hpp>
    ${CMAKE_SOURCE_DIR}/proto/records.hpp ${CMAKE_SOURCE_DIR}/base/fmt.hpp)

# wemb_precompiled(<target>...): these libraries and programs compile with the shared precompiled
# headers: one for the libraries, one for the test support libraries (their level, under ThreadSanitizer;
# elsewhere they build as the libraries do and take theirs) and one for the programs.
function(wemb_precompiled)
    if(NOT TARGET wemb_precompiled_library)
        add_library(wemb_precompiled_library STATIC ${CMAKE_SOURCE_DIR}/cmake/precompiled.cpp)
        # The runtime brings Asio's settings, which the header must share with the units using it.
        target_link_libraries(wemb_precompiled_library PRIVATE wemb_runtime wemb_proto)
        target_precompile_headers(wemb_precompiled_library PRIVATE ${WEMB_PRECOMPILED_HEADERS})
        if(WEMB_TSAN)
            add_library(wemb_precompiled_test_library STATIC ${CMAKE_SOURCE_DIR}/cmake/precompiled.cpp)
            target_compile_options(wemb_precompiled_test_library PRIVATE ${WEMB_TEST_OPTIONS})
            target_link_libraries(wemb_precompiled_test_library PRIVATE wemb_runtime wemb_proto GTest::gmock
                GTest::gtest)
            target_precompile_headers(wemb_precompiled_test_library PRIVATE ${WEMB_PRECOMPILED_HEADERS})
        endif()
        add_executable(wemb_precompiled_program ${CMAKE_SOURCE_DIR}/cmake/precompiled.cpp)
        target_compile_options(wemb_precompiled_program PRIVATE ${WEMB_TEST_OPTIONS})
        target_link_libraries(wemb_precompiled_program PRIVATE wemb_runtime wemb_proto GTest::gmock GTest::gtest_main)
        target_precompile_headers(wemb_precompiled_program PRIVATE ${WEMB_PRECOMPILED_HEADERS}
            <gmock/gmock.h> <gtest/gtest.h>)
    endif()
    foreach(target IN LISTS ARGN)
        if(NOT TARGET ${target})
            continue()
        endif()
        get_target_property(type ${target} TYPE)
        get_target_property(test_code ${target} WEMB_TEST_CODE)
        if(type STREQUAL "EXECUTABLE")
            target_precompile_headers(${target} REUSE_FROM wemb_precompiled_program)
        elseif(test_code AND WEMB_TSAN)
            target_precompile_headers(${target} REUSE_FROM wemb_precompiled_test_library)
        else()
            target_precompile_headers(${target} REUSE_FROM wemb_precompiled_library)
        endif()
    endforeach()
endfunction()

# Qt's headers most of the units over Qt take, the Core ones and those of Qt Quick.
set(WEMB_QT_CORE_HEADERS <QObject> <QString> <QStringList> <QVariant> <QVariantMap> <QPointer> <QByteArray>)
set(WEMB_QT_QUICK_HEADERS <QColor> <QImage> <QQmlComponent> <QQmlEngine> <QQuickItem> <QQuickWindow>
    <QtQml/qqmlregistration.h>)
# The Qt modules those headers come from: the precompiled headers take only their include paths.
set(WEMB_QT_PRECOMPILED_MODULES Core Gui Network OpenGL Qml QmlIntegration QmlModels Quick)

# wemb_qt_precompiled(<target> [QUICK]): the target compiles with the precompiled header of the shared
# library headers and Qt's (Core and Quick; a program's adds GoogleTest), one for the libraries over Qt
# and one for the programs, made once for all of them: each was some 450 MB, and one a target would
# multiply with the shell's areas. GCC takes a precompiled header only where each macro defined when
# it was made is defined alike, and each macro its headers test is too: so these are made without the
# QT_<module>_LIB definitions (which vary from target to target and which none of these headers tests)
# and with QT_NO_KEYWORDS, which every target has (the top CMakeLists.txt), and -pthread, which this
# gives each of them. Qt gives every target over it -fPIC, programs too. A unit whose settings differ parses the headers itself (-Winvalid-pch says
# why, and finds the headers on its path). QUICK is accepted for the callers that pass it; Qt Quick's
# headers are in for every target.
function(wemb_qt_precompiled target)
    cmake_parse_arguments(ARG "QUICK" "" "" ${ARGN})
    if(NOT TARGET ${target})
        return()
    endif()
    if(NOT TARGET wemb_precompiled_qt_library)
        set(includes "")
        foreach(module IN LISTS WEMB_QT_PRECOMPILED_MODULES)
            list(APPEND includes "$<TARGET_PROPERTY:Qt6::${module},INTERFACE_INCLUDE_DIRECTORIES>")
        endforeach()
        set(headers ${WEMB_PRECOMPILED_HEADERS} ${WEMB_QT_CORE_HEADERS} ${WEMB_QT_QUICK_HEADERS})
        foreach(kind library program)
            set(pch wemb_precompiled_qt_${kind})
            add_library(${pch} STATIC ${CMAKE_SOURCE_DIR}/cmake/precompiled.cpp)
            target_include_directories(${pch} PRIVATE ${includes})
            target_compile_definitions(${pch} PRIVATE $<$<NOT:$<CONFIG:Debug>>:QT_NO_DEBUG>)
            target_compile_options(${pch} PRIVATE -pthread)
            if(kind STREQUAL "program")
                target_compile_options(${pch} PRIVATE ${WEMB_TEST_OPTIONS})
                target_link_libraries(${pch} PRIVATE wemb_runtime wemb_proto GTest::gmock GTest::gtest)
                target_precompile_headers(${pch} PRIVATE ${headers} <gmock/gmock.h> <gtest/gtest.h>)
            else()
                target_compile_options(${pch} PRIVATE ${WEMB_WARNINGS})
                target_link_libraries(${pch} PRIVATE wemb_runtime wemb_proto)
                target_precompile_headers(${pch} PRIVATE ${headers})
            endif()
        endforeach()
    endif()
    # -pthread (and its _REENTRANT) on every target over Qt, which GLib's pkg-config flags gave to some.
    target_compile_options(${target} PRIVATE -pthread)
    # A unit that cannot take the precompiled header still finds its headers.
    foreach(module IN LISTS WEMB_QT_PRECOMPILED_MODULES)
        target_include_directories(${target} PRIVATE
            "$<TARGET_PROPERTY:Qt6::${module},INTERFACE_INCLUDE_DIRECTORIES>")
    endforeach()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
        target_precompile_headers(${target} REUSE_FROM wemb_precompiled_qt_program)
    else()
        target_precompile_headers(${target} REUSE_FROM wemb_precompiled_qt_library)
    endif()
endfunction()

# Unity builds: a target that opts in compiles its units a batch at a time, each batch as one unit, so
# that the headers and the templates its units share (Asio's and Beast's operations, GoogleTest, the
# protocol records) are compiled once a batch and not once a unit. WEMB_UNITY=OFF compiles every unit
# alone again (to check that each unit includes what it uses).
option(WEMB_UNITY "Compile the targets that opt in as unity builds" ON)

# wemb_unity(<target>... BATCH <n> [ALONE <source>...]): these targets compile <n> units to a batch. The
# units named ALONE (of these targets' folder) do not join a batch: say why beside the call.
function(wemb_unity)
    cmake_parse_arguments(ARG "" "BATCH" "ALONE" ${ARGN})
    if(NOT WEMB_UNITY)
        return()
    endif()
    if(NOT ARG_BATCH)
        message(FATAL_ERROR "wemb_unity: BATCH <n> is missing")
    endif()
    foreach(target IN LISTS ARG_UNPARSED_ARGUMENTS)
        if(NOT TARGET ${target})
            continue()
        endif()
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ARG_BATCH})
        # GCC warns of a type of an unnamed namespace inside a type of a header unless it is in the main
        # file; in a batch no unit is the main file.
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
        endif()
    endforeach()
    if(ARG_ALONE)
        set_source_files_properties(${ARG_ALONE} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
endfunction()

# wemb_all_targets(<variable>): every target the tree's folders define, once every module is added.
function(wemb_all_targets variable)
    set(all "")
    set(folders ${CMAKE_SOURCE_DIR})
    while(folders)
        list(POP_FRONT folders folder)
        get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
        list(APPEND folders ${subfolders})
        get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
        list(APPEND all ${targets})
    endwhile()
    set(${variable} ${all} PARENT_SCOPE)
endfunction()

# wemb_list_benchmarks(<file>): after every module is added, finds the benchmark programs (executables
# with a unit under a bench/ folder), makes the target wemb_benchmarks that builds them and writes their
# paths to <file>.
function(wemb_list_benchmarks file)
    set(programs "")
    wemb_all_targets(targets)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT type STREQUAL "EXECUTABLE")
            continue()
        endif()
        get_target_property(sources ${target} SOURCES)
        foreach(source IN LISTS sources)
            if(source MATCHES "(^|/)bench/[^/]+\\.cpp$")
                list(APPEND programs ${target})
                break()
            endif()
        endforeach()
    endforeach()
    add_custom_target(wemb_benchmarks)
    set(paths "")
    foreach(target IN LISTS programs)
        add_dependencies(wemb_benchmarks ${target})
        # A program that another benchmark runs (a bare window to compare against) is built, not listed.
        get_target_property(run_by ${target} WEMB_RUN_BY)
        if(NOT run_by)
            string(APPEND paths "$<TARGET_FILE:${target}>\n")
        endif()
    endforeach()
    file(GENERATE OUTPUT ${file} CONTENT "${paths}")
endfunction()

# wemb_empty_mocs_alone(): after every module is added: a target over Qt whose moc output all goes
# into its own sources (or that has none) still compiles the empty mocs_compilation.cpp that AUTOMOC
# writes, and with the shared precompiled header that costs some 3.2 CPU-s a unit only to load it. Such
# a unit compiles without it. The headers read are those AUTOMOC reads: the target's own and those
# beside a source of the same name; a header whose moc a source includes (moc_<name>.cpp) is left out.
function(wemb_empty_mocs_alone)
    wemb_all_targets(targets)
    foreach(target IN LISTS targets)
        get_target_property(automoc ${target} AUTOMOC)
        get_target_property(pch ${target} PRECOMPILE_HEADERS_REUSE_FROM)
        if(NOT automoc OR NOT pch)
            continue()
        endif()
        get_target_property(sources ${target} SOURCES)
        get_target_property(source_dir ${target} SOURCE_DIR)
        set(headers "")
        set(included "")
        foreach(source IN LISTS sources)
            if(source MATCHES "^\\$<")
                continue()
            endif()
            cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} OUTPUT_VARIABLE path)
            if(path MATCHES "\\.(h|hh|hpp|hxx)$")
                list(APPEND headers ${path})
            elseif(path MATCHES "\\.(cpp|cc|cxx)$" AND EXISTS ${path})
                cmake_path(REMOVE_EXTENSION path LAST_ONLY OUTPUT_VARIABLE stem)
                foreach(ext .h .hh .hpp .hxx _p.h _p.hpp)
                    if(EXISTS ${stem}${ext})
                        list(APPEND headers ${stem}${ext})
                    endif()
                endforeach()
                file(STRINGS ${path} lines REGEX "#include +[\"<]moc_")
                list(APPEND included ${lines})
            endif()
        endforeach()
        list(REMOVE_DUPLICATES headers)
        set(moc_needed FALSE)
        foreach(header IN LISTS headers)
            if(NOT EXISTS ${header})
                set(moc_needed TRUE)
                break()
            endif()
            file(STRINGS ${header} marks REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE")
            cmake_path(GET header STEM name)
            if(marks AND NOT included MATCHES "moc_${name}\\.cpp")
                set(moc_needed TRUE)
                break()
            endif()
        endforeach()
        if(NOT moc_needed)
            get_target_property(binary_dir ${target} BINARY_DIR)
            set_source_files_properties(${binary_dir}/${target}_autogen/mocs_compilation.cpp
                TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        endif()
    endforeach()
endfunction()

# wemb_moc_own_folders(): after every module is added: the targets' moc runs through cmake/moc.in,
# which leaves the compiler's own include folders out of its path (why is said there), and no target
# runs moc over the precompiled header that it shares (Qt's headers alone, some 1.6 CPU-s a target for
# nothing).
function(wemb_moc_own_folders)
    get_target_property(moc Qt6::moc LOCATION)
    # A Qt whose headers lie straight in one of the compiler's folders keeps that folder.
    set(folders ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
    get_target_property(qt_folders Qt6::Core INTERFACE_INCLUDE_DIRECTORIES)
    if(qt_folders)
        list(REMOVE_ITEM folders ${qt_folders})
    endif()
    set(skip "")
    foreach(dir IN LISTS folders)
        string(APPEND skip " \"${dir}\"")
    endforeach()
    set(WEMB_MOC ${moc})
    string(STRIP "${skip}" WEMB_MOC_SKIP)
    set(wrapper ${CMAKE_BINARY_DIR}/cmake/moc)
    configure_file(${CMAKE_SOURCE_DIR}/cmake/moc.in ${wrapper} @ONLY
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    wemb_all_targets(targets)
    foreach(target IN LISTS targets)
        get_target_property(automoc ${target} AUTOMOC)
        if(NOT automoc)
            continue()
        endif()
        set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${wrapper})
        get_target_property(pch ${target} PRECOMPILE_HEADERS_REUSE_FROM)
        if(pch)
            get_target_property(pch_dir ${pch} BINARY_DIR)
            set_source_files_properties(${pch_dir}/CMakeFiles/${pch}.dir/cmake_pch.hxx
                TARGET_DIRECTORY ${target} PROPERTIES SKIP_AUTOMOC ON)
        endif()
    endforeach()
endfunction()
