# Build-time data from npm packages: a pinned version, fetched with `npm pack` into the build tree,
# checked against a pinned SHA-512 digest of the tarball and unpacked. Nothing of it is committed.
include_guard(GLOBAL)

# wemb_npm_tarball(<spec> <tarball name> <sha512 hex> <dir>): leaves the package's tarball in <dir>,
# fetched unless a copy with the pinned digest is there; fails the configuration with a clear message
# when npm is missing, the fetch fails or the digest differs.
function(wemb_npm_tarball spec tarball_name sha512 dir)
    set(tarball "${dir}/${tarball_name}")
    if(EXISTS "${tarball}")
        file(SHA512 "${tarball}" digest)
        if(digest STREQUAL sha512)
            return()
        endif()
    endif()
    file(MAKE_DIRECTORY "${dir}")
    find_program(NPM_PROGRAM npm)
    if(NOT NPM_PROGRAM)
        message(FATAL_ERROR "${spec}: npm is missing; run scripts/setup")
    endif()
    execute_process(
        COMMAND ${NPM_PROGRAM} pack ${spec} --silent
        WORKING_DIRECTORY "${dir}"
        RESULT_VARIABLE npm_result OUTPUT_QUIET ERROR_VARIABLE npm_error)
    if(NOT npm_result EQUAL 0)
        string(STRIP "${npm_error}" npm_error)
        string(REGEX REPLACE "\n.*" "" npm_error "${npm_error}")
        message(FATAL_ERROR "${spec}: could not fetch it with npm pack: ${npm_error}")
    endif()
    file(SHA512 "${tarball}" digest)
    if(NOT digest STREQUAL sha512)
        file(REMOVE "${tarball}")
        message(FATAL_ERROR "${spec}: ${tarball_name} does not match its pinned SHA-512 digest")
    endif()
    # A new tarball replaces what an older one left unpacked.
    file(REMOVE_RECURSE "${dir}/package")
endfunction()

# wemb_npm_package(<spec> <tarball name> <sha512 hex> <dir>): the tarball as above, unpacked in
# <dir>/package.
function(wemb_npm_package spec tarball_name sha512 dir)
    wemb_npm_tarball(${spec} ${tarball_name} ${sha512} "${dir}")
    if(NOT EXISTS "${dir}/package/package.json")
        file(ARCHIVE_EXTRACT INPUT "${dir}/${tarball_name}" DESTINATION "${dir}")
    endif()
endfunction()
