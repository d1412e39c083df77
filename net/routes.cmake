# Server routes, the route follower and the network-change watcher.
# The follower probes with the account client's prober and runs on its background runtime.
if(NOT TARGET wemb_runtime)
    return()
endif()
if(WEMB_ONLY AND NOT "session" IN_LIST WEMB_ONLY)
    message(STATUS "net: the route follower needs wemb_session")
    target_sources(wemb_net PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/routes.cpp)
    return()
endif()

target_sources(wemb_net PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR}/routes.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/follower.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/network.cpp)
target_link_libraries(wemb_net PUBLIC wemb_session)

wemb_test(wemb_net_routes_tests LABEL net
    SOURCES
        tests/routes_test.cpp
        tests/network_test.cpp
        tests/peers/certs.cpp
    DEPS wemb_net wemb_session
    TIMEOUT 90)
wemb_heavy(wemb_net_routes_tests)
