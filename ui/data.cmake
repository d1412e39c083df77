# The widget kit's build-time data, fetched by pinned npm version and digest, never committed: the emoji
# pictures (packed into the program's own emoji pack with its catalogue), the line icons and the UI font
# in four static weights (each weight's language subsets merged into one font file).
include(${CMAKE_SOURCE_DIR}/cmake/Npm.cmake)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(PYFTMERGE_PROGRAM pyftmerge)
if(NOT PYFTMERGE_PROGRAM)
    message(FATAL_ERROR "pyftmerge (fonttools) is missing; run scripts/setup")
endif()

set(WEMB_KIT_DEPS ${CMAKE_BINARY_DIR}/_deps/kit)
wemb_npm_package("emoji-datasource-google@16.0.0" "emoji-datasource-google-16.0.0.tgz"
    "6517b17f3b3b315a0b9e6cd998db0ee132a19c0269e43fbe566e8fa54a47fe31104257a6a7797cf028d9f83a19d9f68cf51e10c5990e3c90a84fc0e53e17d0dc"
    "${WEMB_KIT_DEPS}/emoji")
wemb_npm_package("lucide-static@1.94.0" "lucide-static-1.94.0.tgz"
    "83f059c20a8f6e83d9c2d7fb0942601c22bfff3041cd5078c5b15148112063abda7797c563e6248085af46db314079d6f103355a5024acbff00f8f3193c426b9"
    "${WEMB_KIT_DEPS}/lucide")
wemb_npm_package("@fontsource/golos-text@5.3.0" "fontsource-golos-text-5.3.0.tgz"
    "47e80ce2a3994ab81ee13b441a9b34cd3a54f17e1eededf62fedf2cb427fd8b9d507f20446589d1295cf5926551b34da2f94273d1566a1e6d15d2b95b6350856"
    "${WEMB_KIT_DEPS}/golos")

set(WEMB_KIT_OUT ${CMAKE_CURRENT_BINARY_DIR}/kit)
file(MAKE_DIRECTORY ${WEMB_KIT_OUT}/icons ${WEMB_KIT_OUT}/fonts ${WEMB_KIT_OUT}/emoji ${WEMB_KIT_OUT}/wemb)

# The emoji pack, its catalogue and the source that embeds the pack.
set(emoji_package ${WEMB_KIT_DEPS}/emoji/package)
add_custom_command(
    OUTPUT ${WEMB_KIT_OUT}/emoji/pack.bin ${WEMB_KIT_OUT}/emoji/catalog.txt ${WEMB_KIT_OUT}/emoji_pack.cpp
    COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/tools/emoji_pack.py --package ${emoji_package}
            --pack ${WEMB_KIT_OUT}/emoji/pack.bin --catalog ${WEMB_KIT_OUT}/emoji/catalog.txt
            --source ${WEMB_KIT_OUT}/emoji_pack.cpp
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tools/emoji_pack.py ${emoji_package}/emoji.json
    COMMENT "packing the emoji pictures"
    VERBATIM)
set_source_files_properties(${WEMB_KIT_OUT}/emoji_pack.cpp PROPERTIES
    GENERATED TRUE OBJECT_DEPENDS ${WEMB_KIT_OUT}/emoji/pack.bin)

# One font file per weight.
set(WEMB_KIT_FONTS)
foreach(weight 400 500 600 700)
    set(parts)
    foreach(subset latin latin-ext cyrillic cyrillic-ext)
        list(APPEND parts ${WEMB_KIT_DEPS}/golos/package/files/golos-text-${subset}-${weight}-normal.woff)
    endforeach()
    set(font ${WEMB_KIT_OUT}/fonts/golos-text-${weight}.ttf)
    add_custom_command(
        OUTPUT ${font}
        COMMAND ${PYFTMERGE_PROGRAM} --output-file=${font} ${parts}
        DEPENDS ${parts}
        COMMENT "merging the Golos Text ${weight} font"
        VERBATIM)
    list(APPEND WEMB_KIT_FONTS ${font})
endforeach()

# The client's own icons: the line icons of the names its views use, drawn with the kit's thinner lines,
# and the drawings of its own (ui/icons) for the names the icon set lacks.
set(WEMB_OWN_ICONS
    archive arrow-left arrow-up at-sign ban bell bell-off bookmark bot calendar-clock camera chart-bar check
    check-check chevron-down chevron-left chevron-right chevron-up circle circle-alert circle-check circle-stop
    circle-x clock copy crown download ellipsis ellipsis-vertical external-link eye eye-off file flag folder-plus
    forward gavel globe hard-drive hash headphone-off headphones heart history image image-off inbox info keyboard
    link link-2-off list loader loader-circle lock log-out maximize-2 megaphone message-circle message-square
    messages-square mic mic-off minimize-2 minus monitor monitor-up moon notes palette panel-right paperclip pause
    pencil phone phone-off pin pin-off play plus power radio reply rotate-cw scroll-text search send settings
    shield smile smile-plus square square-check star star-off sticker sun timer trash triangle-alert type undo-2 user
    user-check user-minus user-plus user-round-plus users users-round video video-off volume volume-2 volume-x x
    wemb-apps wemb-groups zoom-in zoom-out quote puzzle refresh-cw archive-restore message-square-dot arrow-right
    sparkles arrow-down shield-user user-pen
    logs hand app-window)
set(WEMB_KIT_OWN_FILES)
foreach(name IN LISTS WEMB_OWN_ICONS)
    # "smile" and "smile-plus" show the same face.
    string(REPLACE "smile-plus" "smile" drawing ${name})
    set(ours ${CMAKE_CURRENT_SOURCE_DIR}/icons/${drawing}.svg)
    set(theirs ${WEMB_KIT_DEPS}/lucide/package/icons/${drawing}.svg)
    if(EXISTS ${ours})
        configure_file(${ours} ${WEMB_KIT_OUT}/icons/${name}.svg COPYONLY)
    elseif(EXISTS ${theirs})
        file(READ ${theirs} svg)
        string(REPLACE "stroke-width=\"2\"" "stroke-width=\"1.5\"" svg "${svg}")
        file(WRITE ${WEMB_KIT_OUT}/icons/${name}.svg.new "${svg}")
        file(COPY_FILE ${WEMB_KIT_OUT}/icons/${name}.svg.new ${WEMB_KIT_OUT}/icons/${name}.svg ONLY_IF_DIFFERENT)
        file(REMOVE ${WEMB_KIT_OUT}/icons/${name}.svg.new)
    else()
        message(FATAL_ERROR "icon ${name}: neither a drawing of ours nor one of the icon set")
    endif()
    list(APPEND WEMB_KIT_OWN_FILES icons/${name}.svg)
endforeach()
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/icons/bird.svg ${WEMB_KIT_OUT}/wemb/bird.svg COPYONLY)

set(WEMB_KIT_FONT_FILES)
foreach(font IN LISTS WEMB_KIT_FONTS)
    get_filename_component(name ${font} NAME)
    list(APPEND WEMB_KIT_FONT_FILES fonts/${name})
endforeach()

# The kit's built-in line icons: the whole icon set, served with the stroke rewrite.
file(GLOB WEMB_KIT_LINE_ICONS RELATIVE ${WEMB_KIT_DEPS}/lucide/package ${WEMB_KIT_DEPS}/lucide/package/icons/*.svg)
