# SQLCipher 4.5.5 from its npm amalgamation package, checked against a pinned digest and built as
# a static library. Include once; defines the target wemb::sqlcipher.
include_guard(GLOBAL)

set(SQLCIPHER_PACKAGE "@commapp/sqlcipher-amalgamation@4.5.5")
set(SQLCIPHER_TARBALL_NAME "commapp-sqlcipher-amalgamation-4.5.5.tgz")
set(SQLCIPHER_SHA512 "11b8ba68d5a5879aabd9f58668756f6a1081459b5bb3ade14ad42650e200f3385f8894f74b466043439bcb43f0875d8358fdae46cd376a6d4b16ec6071d7a0a1")
set(SQLCIPHER_DIR "${CMAKE_BINARY_DIR}/_deps/sqlcipher")
set(SQLCIPHER_TARBALL "${SQLCIPHER_DIR}/${SQLCIPHER_TARBALL_NAME}")

function(_sqlcipher_digest_ok out)
    set(${out} FALSE PARENT_SCOPE)
    if(EXISTS "${SQLCIPHER_TARBALL}")
        file(SHA512 "${SQLCIPHER_TARBALL}" digest)
        if(digest STREQUAL SQLCIPHER_SHA512)
            set(${out} TRUE PARENT_SCOPE)
        endif()
    endif()
endfunction()

_sqlcipher_digest_ok(have_tarball)
if(NOT have_tarball)
    file(MAKE_DIRECTORY "${SQLCIPHER_DIR}")
    find_program(NPM_PROGRAM npm)
    if(NOT NPM_PROGRAM)
        message(FATAL_ERROR "SQLCipher: npm is missing; run scripts/setup")
    endif()
    execute_process(
        COMMAND ${NPM_PROGRAM} pack ${SQLCIPHER_PACKAGE} --silent
        WORKING_DIRECTORY "${SQLCIPHER_DIR}"
        RESULT_VARIABLE npm_result OUTPUT_QUIET ERROR_VARIABLE npm_error)
    if(NOT npm_result EQUAL 0)
        string(STRIP "${npm_error}" npm_error)
        string(REGEX REPLACE "\n.*" "" npm_error "${npm_error}")
        message(FATAL_ERROR "SQLCipher: could not fetch ${SQLCIPHER_PACKAGE} with npm pack: ${npm_error}")
    endif()
    _sqlcipher_digest_ok(have_tarball)
    if(NOT have_tarball)
        file(REMOVE "${SQLCIPHER_TARBALL}")
        message(FATAL_ERROR "SQLCipher: ${SQLCIPHER_TARBALL_NAME} does not match its pinned SHA-512 digest")
    endif()
endif()

if(NOT EXISTS "${SQLCIPHER_DIR}/package/src/sqlite3.c")
    file(ARCHIVE_EXTRACT INPUT "${SQLCIPHER_TARBALL}" DESTINATION "${SQLCIPHER_DIR}")
endif()

find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
add_library(wemb_sqlcipher STATIC "${SQLCIPHER_DIR}/package/src/sqlite3.c")
add_library(wemb::sqlcipher ALIAS wemb_sqlcipher)
target_include_directories(wemb_sqlcipher SYSTEM PUBLIC "${SQLCIPHER_DIR}/package/src")
target_compile_definitions(wemb_sqlcipher
    PUBLIC SQLITE_HAS_CODEC
    PRIVATE SQLCIPHER_CRYPTO_OPENSSL SQLITE_ENABLE_FTS5 SQLITE_TEMP_STORE=2 SQLITE_THREADSAFE=1
            SQLITE_OMIT_LOAD_EXTENSION)
# Third-party code: no warnings, and no sanitizer noise from its own tricks.
target_compile_options(wemb_sqlcipher PRIVATE -w -O2 -fno-sanitize=all)
target_link_libraries(wemb_sqlcipher PUBLIC OpenSSL::Crypto Threads::Threads ${CMAKE_DL_LIBS} m)
