# The TLS WebSocket link, proxy discovery and the CONNECT tunnel.
find_package(OpenSSL 3 REQUIRED)

target_sources(wemb_net PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR}/address.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/connector.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/proxy.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tls.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tunnel.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/ws.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/ws_plain.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/ws_tls.cpp)
target_link_libraries(wemb_net PUBLIC OpenSSL::SSL OpenSSL::Crypto)
# g++ 12 pairs Asio's aligned coroutine-frame allocation with the wrong delete when it inlines it here.
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/ws.cpp PROPERTIES COMPILE_OPTIONS -Wno-mismatched-new-delete)

wemb_test(wemb_net_link_tests LABEL net
    SOURCES
        tests/link_interop_test.cpp
        tests/link_proxy_test.cpp
        tests/link_tunnel_test.cpp
        tests/link_ws_test.cpp
        tests/peers/certs.cpp
    DEPS wemb_net
    TIMEOUT 60)
# The interop test's peer: a WebSocket server of Debian's python3-websockets.
target_compile_definitions(wemb_net_link_tests PRIVATE WEMB_NET_PEERS="${CMAKE_CURRENT_SOURCE_DIR}/tests/peers")

wemb_bench(wemb_net_link_bench SOURCES bench/link_bench.cpp tests/peers/certs.cpp DEPS wemb_net)
wemb_heavy(wemb_net wemb_net_link_tests wemb_net_link_bench)
