# Builds the fuzzers of cmake/fuzz/ with clang and libFuzzer where they are found, and registers for
# each a short run on its seed corpus (<module>/fuzz/corpus/<name>/) as a test (labels fuzz and the
# module's) and a long one (labels fuzz and slow, skipped in CI). scripts/fuzz runs one by hand.
# The ThreadSanitizer build runs the threads' tests only; the fuzzers run in the sanitizer build.
if(WEMB_TSAN)
    return()
endif()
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
    message(STATUS "no clang with libFuzzer found; the fuzzers are not built")
    return()
endif()

# name, module folder, test label
set(WEMB_FUZZERS
    proto proto proto
    format text text
    markdown text text
    url text text
    manifest update update
    commands media-helper media-helper
    bridge apps-sandbox apps
    batch model model
    voice local-media local-media
    video transfer transfer)

include(ExternalProject)
set(fuzz_binary_dir ${CMAKE_BINARY_DIR}/fuzz)
set(fuzz_launcher "")
if(WEMB_GIVEN_LAUNCHER)
    set(fuzz_launcher -DCMAKE_CXX_COMPILER_LAUNCHER=${WEMB_GIVEN_LAUNCHER})
endif()
# Beside the main build: a few jobs keep it from competing for the memory of the main build's.
set(WEMB_FUZZ_JOBS 2 CACHE STRING "Parallel jobs of the fuzzers' build")
ExternalProject_Add(wemb_fuzzers
    SOURCE_DIR ${CMAKE_SOURCE_DIR}/cmake/fuzz
    BINARY_DIR ${fuzz_binary_dir}
    CMAKE_ARGS
        -DCMAKE_CXX_COMPILER=${WEMB_FUZZ_CXX}
        -DCMAKE_BUILD_TYPE=Release
        -DWEMB_ROOT=${CMAKE_SOURCE_DIR}
        -DWEMB_BUILD_DIR=${CMAKE_BINARY_DIR}
        -DWEMB_WERROR=${WEMB_WERROR}
        ${fuzz_launcher}
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> -j ${WEMB_FUZZ_JOBS}
    BUILD_ALWAYS TRUE
    INSTALL_COMMAND ""
    DEPENDS wemb_proto_sources wemb_text_sources wemb_apps_embedded)

set(fuzz_run ${CMAKE_SOURCE_DIR}/cmake/fuzz/run)
# Frames run long: their inputs may grow past libFuzzer's default bound of the largest seed.
set(fuzz_options_proto -max_len=65536)
set(fuzzers ${WEMB_FUZZERS})
while(fuzzers)
    list(POP_FRONT fuzzers name module label)
    set(binary ${fuzz_binary_dir}/wemb_${name}_fuzz)
    set(corpus ${CMAKE_SOURCE_DIR}/${module}/fuzz/corpus/${name})
    # A slow input under a loaded machine is not a hang: CI allows ten seconds an input. The smoke run
    # replays the seeds and mutates for a few seconds; the search itself is the long run's (20 s each
    # was 200 s of a test run's jobs, each on a busy core).
    add_test(NAME ${name}_fuzz_smoke COMMAND ${fuzz_run} ${binary} ${corpus} 5 10 ${fuzz_options_${name}})
    set_tests_properties(${name}_fuzz_smoke PROPERTIES LABELS "fuzz;${label}" TIMEOUT 180)
    add_test(NAME ${name}_fuzz_long COMMAND ${fuzz_run} ${binary} ${corpus} 1800 1 ${fuzz_options_${name}})
    set_tests_properties(${name}_fuzz_long PROPERTIES LABELS "fuzz;slow" TIMEOUT 2400)
endwhile()
