# The libFuzzer targets of tests/fuzz, built with clang as an external project of the sanitizer
# host tree (programs in ${SONVISTA_FUZZERS_DIR}), and one CTest test per target that fuzzes for a
# bounded time from the seed corpus, so every test run looks for new findings.
option(SONVISTA_FUZZ "Build the fuzz targets and run each briefly as a test" ${SONVISTA_SANITIZE})
set(SONVISTA_FUZZ_SECONDS 60 CACHE STRING "How long the test of each fuzz target fuzzes")
# An input that runs longer than this is a finding (a hang): libFuzzer's own limit is 20 minutes.
set(SONVISTA_FUZZ_INPUT_TIMEOUT 5 CACHE STRING "Seconds one fuzz input may run")

if(WIN32 OR NOT SONVISTA_FUZZ)
    return()
endif()
find_program(SONVISTA_CLANGXX clang++)
if(NOT SONVISTA_CLANGXX)
    message(WARNING "clang++ not found: fuzz targets are not built")
    return()
endif()

include(ExternalProject)
set(SONVISTA_FUZZERS_DIR ${CMAKE_BINARY_DIR}/fuzzers)
ExternalProject_Add(fuzzers
    SOURCE_DIR ${CMAKE_SOURCE_DIR}/tests/fuzz
    BINARY_DIR ${SONVISTA_FUZZERS_DIR}
    CMAKE_ARGS -DCMAKE_CXX_COMPILER=${SONVISTA_CLANGXX} -DCMAKE_BUILD_TYPE=
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    USES_TERMINAL_BUILD OFF)

# sonvista_add_fuzz_test(NAME): runs ${SONVISTA_FUZZERS_DIR}/NAME on a working corpus in the build
# tree, seeded from tests/fuzz/corpus/NAME; a finding fails the test and leaves its input in
# ${SONVISTA_FUZZERS_DIR}/findings.
function(sonvista_add_fuzz_test name)
    set(work ${SONVISTA_FUZZERS_DIR}/corpus/${name})
    set(findings ${SONVISTA_FUZZERS_DIR}/findings)
    file(MAKE_DIRECTORY ${work} ${findings})
    add_test(NAME ${name}
        COMMAND ${SONVISTA_FUZZERS_DIR}/${name}
            -max_total_time=${SONVISTA_FUZZ_SECONDS} -timeout=${SONVISTA_FUZZ_INPUT_TIMEOUT} -max_len=16384
            -print_final_stats=1 -artifact_prefix=${findings}/
            ${work} ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT 240 LABELS fuzz)
endfunction()

sonvista_add_fuzz_test(settings_doc_fuzz)
sonvista_add_fuzz_test(payload_archive_fuzz)
sonvista_add_fuzz_test(state_document_fuzz)
sonvista_add_fuzz_test(osc_dispatch_fuzz)
sonvista_add_fuzz_test(midi_dispatch_fuzz)
sonvista_add_fuzz_test(workspace_fuzz)
sonvista_add_fuzz_test(aux_reply_fuzz)
sonvista_add_fuzz_test(firewire_replies_fuzz)
sonvista_add_fuzz_test(usb3_replies_fuzz)
sonvista_add_fuzz_test(pcie_card_replies_fuzz)
sonvista_add_fuzz_test(pci_replies_fuzz)
