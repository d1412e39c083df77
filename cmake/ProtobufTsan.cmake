# Debian's libprotobuf is built without ThreadSanitizer, but its map_field.h adds two counters to
# MapFieldBase when a unit is compiled with it: the library and our code would then disagree on the
# class's layout (crashes in map.h). The TSan build includes a copy of the installed header, made at
# configure time, with those counters left out, so that the layout is the library's.
find_package(Protobuf REQUIRED)
set(wemb_pb_header "")
foreach(dir IN LISTS Protobuf_INCLUDE_DIRS)
    if(EXISTS "${dir}/google/protobuf/map_field.h")
        set(wemb_pb_header "${dir}/google/protobuf/map_field.h")
        break()
    endif()
endforeach()
if(NOT wemb_pb_header)
    message(FATAL_ERROR "google/protobuf/map_field.h is not under ${Protobuf_INCLUDE_DIRS}")
endif()
file(READ "${wemb_pb_header}" wemb_pb_text)
set(wemb_pb_guard "#if defined(__SANITIZE_THREAD__) || defined(THREAD_SANITIZER)")
string(FIND "${wemb_pb_text}" "${wemb_pb_guard}" wemb_pb_at)
if(wemb_pb_at EQUAL -1)
    message(FATAL_ERROR "${wemb_pb_header} no longer has the ThreadSanitizer fields this build leaves out")
endif()
string(REPLACE "${wemb_pb_guard}" "#if 0 // the installed library has no such fields" wemb_pb_text
    "${wemb_pb_text}")
set(WEMB_PROTOBUF_TSAN_INCLUDE "${CMAKE_BINARY_DIR}/protobuf-tsan")
# Written only when it changes: a new time on it would rebuild every unit at each configure.
file(WRITE "${CMAKE_BINARY_DIR}/CMakeFiles/map_field.h" "${wemb_pb_text}")
file(MAKE_DIRECTORY "${WEMB_PROTOBUF_TSAN_INCLUDE}/google/protobuf")
file(COPY_FILE "${CMAKE_BINARY_DIR}/CMakeFiles/map_field.h"
    "${WEMB_PROTOBUF_TSAN_INCLUDE}/google/protobuf/map_field.h" ONLY_IF_DIFFERENT)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${wemb_pb_header}")
include_directories(BEFORE SYSTEM "${WEMB_PROTOBUF_TSAN_INCLUDE}")
