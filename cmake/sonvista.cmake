# Project-wide settings shared by every tree.

# Our own code compiles warning-free; third-party sources (GoogleTest) keep their own flags.
add_library(sv_warnings INTERFACE)
target_compile_options(sv_warnings INTERFACE -Wall -Wextra -Wshadow -Wpedantic -Werror)

if(SONVISTA_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

if(SONVISTA_TSAN)
    # The GUI thread and the device ticks share the models; this tree checks their hand-overs.
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

if(WIN32)
    # The ANSI Win32 functions, as the programs name them; nothing from the old min/max macros.
    add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
endif()

# Defines sonvista_add_test(name SOURCES ... LIBS ...): one GoogleTest program per subsystem
# and tree. In the win64 tree CTest runs it through Wine (the cross-compiling emulator) in a
# private prefix inside the build tree; tests are listed when CTest runs, not at build time, so
# building needs no Wine.
macro(sonvista_setup_tests)
    enable_testing()
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    include(GoogleTest)
    if(WIN32)
        set(SONVISTA_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
        set(CMAKE_CROSSCOMPILING_EMULATOR
            ${CMAKE_SOURCE_DIR}/cmake/wine-run.sh ${SONVISTA_WINEPREFIX})
    else()
        find_package(benchmark QUIET)
    endif()
endmacro()

# LOCK names what the program's tests share with other programs' tests and must not use at the
# same time: "display" for tests that show windows on the one virtual display (a window over
# another spoils its picture), "asio_registry" for tests that register ASIO drivers and classes,
# "profile" for tests that write the program's registry profile.
function(sonvista_add_test name)
    cmake_parse_arguments(T "" "LOCK" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main sv_warnings)
    set(properties TIMEOUT 120)
    if(T_LOCK)
        list(APPEND properties RESOURCE_LOCK ${T_LOCK})
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                         PROPERTIES ${properties})
endfunction()

# Benchmarks build in the host tree only; speed is measured there, never asserted in a test.
function(sonvista_add_benchmark name)
    if(WIN32 OR NOT benchmark_FOUND)
        return()
    endif()
    cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${B_SOURCES})
    target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark_main sv_warnings)
endfunction()
