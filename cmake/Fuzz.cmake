# Builds the fuzzer of proto/fuzz/ with clang and libFuzzer where they are found, and registers a short
# run as a test (labels proto and fuzz) and a long one (label slow, skipped in CI).
find_program(WEMB_FUZZ_CXX NAMES clang++-14 clang++)
set(fuzz_ok FALSE)
if(WEMB_FUZZ_CXX)
    execute_process(COMMAND ${WEMB_FUZZ_CXX} -print-file-name=libclang_rt.fuzzer-x86_64.a
                    OUTPUT_VARIABLE fuzz_runtime OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(IS_ABSOLUTE "${fuzz_runtime}" AND EXISTS "${fuzz_runtime}")
        set(fuzz_ok TRUE)
    else()
        execute_process(COMMAND ${WEMB_FUZZ_CXX} -print-resource-dir
                        OUTPUT_VARIABLE fuzz_resources OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(EXISTS "${fuzz_resources}/lib/linux/libclang_rt.fuzzer-x86_64.a")
            set(fuzz_ok TRUE)
        endif()
    endif()
endif()
if(NOT fuzz_ok)
    message(STATUS "proto: no clang with libFuzzer found; the fuzzer is not built")
    return()
endif()

include(ExternalProject)
set(fuzz_binary_dir ${CMAKE_CURRENT_BINARY_DIR}/fuzz)
ExternalProject_Add(wemb_proto_fuzz
    SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/fuzz
    BINARY_DIR ${fuzz_binary_dir}
    CMAKE_ARGS
        -DCMAKE_CXX_COMPILER=${WEMB_FUZZ_CXX}
        -DCMAKE_BUILD_TYPE=Release
        -DWEMB_ROOT=${CMAKE_SOURCE_DIR}
        -DWEMB_GENERATED_DIR=${CMAKE_CURRENT_BINARY_DIR}
    BUILD_ALWAYS TRUE
    INSTALL_COMMAND ""
    DEPENDS wemb_proto_sources
    BUILD_BYPRODUCTS ${fuzz_binary_dir}/wemb_proto_fuzz)

set(fuzz_run ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/run)
add_test(NAME proto_fuzz_smoke COMMAND ${fuzz_run} ${fuzz_binary_dir}/wemb_proto_fuzz 5)
set_tests_properties(proto_fuzz_smoke PROPERTIES LABELS "proto;fuzz" TIMEOUT 120)
add_test(NAME proto_fuzz_long COMMAND ${fuzz_run} ${fuzz_binary_dir}/wemb_proto_fuzz 1800)
set_tests_properties(proto_fuzz_long PROPERTIES LABELS "fuzz;slow" TIMEOUT 2400)
