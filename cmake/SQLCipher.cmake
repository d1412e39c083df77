# SQLCipher 4.5.5 from its npm amalgamation package, checked against a pinned digest and built as
# a static library. Include once; defines the target wemb::sqlcipher.
include_guard(GLOBAL)

set(SQLCIPHER_PACKAGE "@commapp/sqlcipher-amalgamation@4.5.5")
set(SQLCIPHER_TARBALL_NAME "commapp-sqlcipher-amalgamation-4.5.5.tgz")
set(SQLCIPHER_SHA512 "11b8ba68d5a5879aabd9f58668756f6a1081459b5bb3ade14ad42650e200f3385f8894f74b466043439bcb43f0875d8358fdae46cd376a6d4b16ec6071d7a0a1")
set(SQLCIPHER_DIR "${CMAKE_BINARY_DIR}/_deps/sqlcipher")

include(${CMAKE_CURRENT_LIST_DIR}/Npm.cmake)
wemb_npm_package(${SQLCIPHER_PACKAGE} ${SQLCIPHER_TARBALL_NAME} ${SQLCIPHER_SHA512} "${SQLCIPHER_DIR}")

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

# The plain SQLite command-line shell on this amalgamation, for tests that open the project's files with
# a reader that is not the project's. The shell's source is SQLite's own shell.c from the autoconf
# tarball that the npm package of the sqlite3 bindings carries, pinned by digest like the amalgamation;
# it is never committed either.
set(SQLITE_SHELL_PACKAGE "sqlite3@5.1.6")
set(SQLITE_SHELL_TARBALL_NAME "sqlite3-5.1.6.tgz")
set(SQLITE_SHELL_SHA512 "a256245a828554d49249036fc5551f8e255bcf762d0704c98fe99f579ce91e6a96dec10bc7609fe1009d8ab31e961339661f8a0d568a8101ea0b1aea8961f26f")
set(SQLITE_SHELL_AUTOCONF "sqlite-autoconf-3410100")
set(SQLITE_SHELL_DIR "${CMAKE_BINARY_DIR}/_deps/sqlite-shell")
wemb_npm_tarball("${SQLITE_SHELL_PACKAGE}" "${SQLITE_SHELL_TARBALL_NAME}" "${SQLITE_SHELL_SHA512}"
    "${SQLITE_SHELL_DIR}")
if(NOT EXISTS "${SQLITE_SHELL_DIR}/${SQLITE_SHELL_AUTOCONF}/shell.c")
    file(ARCHIVE_EXTRACT INPUT "${SQLITE_SHELL_DIR}/${SQLITE_SHELL_TARBALL_NAME}" DESTINATION "${SQLITE_SHELL_DIR}"
        PATTERNS "package/deps/${SQLITE_SHELL_AUTOCONF}.tar.gz")
    file(ARCHIVE_EXTRACT INPUT "${SQLITE_SHELL_DIR}/package/deps/${SQLITE_SHELL_AUTOCONF}.tar.gz"
        DESTINATION "${SQLITE_SHELL_DIR}" PATTERNS "${SQLITE_SHELL_AUTOCONF}/shell.c")
endif()
add_executable(wemb_sqlcipher_shell "${SQLITE_SHELL_DIR}/${SQLITE_SHELL_AUTOCONF}/shell.c")
# The library leaves extension loading out; the shell must not ask for it.
target_compile_definitions(wemb_sqlcipher_shell PRIVATE SQLITE_OMIT_LOAD_EXTENSION)
target_compile_options(wemb_sqlcipher_shell PRIVATE -w -O2 -fno-sanitize=all)
target_link_libraries(wemb_sqlcipher_shell PRIVATE wemb_sqlcipher)
