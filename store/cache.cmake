# The media cache (record files over the encrypted media container, their listing and trimming) and
# the one-time import of older send queues. Included at the end of this folder's CMakeLists.txt, after
# wemb_store is defined.
target_sources(wemb_store PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR}/media_cache.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/cache_trim.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/import_queues.cpp)
# wemb_media is defined later in the module order; the link resolves by name.
find_package(nlohmann_json 3 REQUIRED)
target_link_libraries(wemb_store PUBLIC wemb_media nlohmann_json::nlohmann_json)

wemb_test(wemb_store_cache_tests LABEL store
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/media_cache_test.cpp
    DEPS wemb_store)

wemb_test(wemb_store_import_tests LABEL store
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/import_queues_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tests/support.cpp
    DEPS wemb_store)
