# The Windows program's resources: its icon (rendered from resources/quorlo.svg by Debian's
# rsvg-convert and icotool), version information and manifest, compiled by MinGW's windres.
# Included by the top-level CMakeLists.txt for Windows builds; adds them to the Quorlo target.

enable_language(RC)

find_program(QUORLO_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(QUORLO_ICOTOOL icotool REQUIRED)

set(QUORLO_PUBLISHER "The Quorlo makers")
set(QUORLO_DESCRIPTION "Quorlo frequency response measurement")
set(QUORLO_COPYRIGHT "Copyright 2026 the Quorlo makers")

set(resource_dir ${CMAKE_BINARY_DIR}/resources)
set(icon_source ${CMAKE_SOURCE_DIR}/resources/quorlo.svg)
set(QUORLO_ICON_FILE ${resource_dir}/quorlo.ico)
set(QUORLO_MANIFEST_FILE ${resource_dir}/Quorlo.manifest)

# Every size Windows asks for, from the small title-bar icon to Explorer's largest view; the
# largest is kept as PNG inside the .ico, as Windows reads it.
set(icon_sizes 16 20 24 32 40 48 64 128 256)
set(icon_pngs "")
set(icotool_arguments "")
foreach(size ${icon_sizes})
    set(png ${resource_dir}/quorlo-${size}.png)
    add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${resource_dir}
        COMMAND ${QUORLO_RSVG_CONVERT} --width=${size} --height=${size} --output=${png} ${icon_source}
        DEPENDS ${icon_source}
        VERBATIM)
    list(APPEND icon_pngs ${png})
    if(size EQUAL 256)
        list(APPEND icotool_arguments --raw=${png})
    else()
        list(APPEND icotool_arguments ${png})
    endif()
endforeach()

add_custom_command(OUTPUT ${QUORLO_ICON_FILE}
    COMMAND ${QUORLO_ICOTOOL} --create --output=${QUORLO_ICON_FILE} ${icotool_arguments}
    DEPENDS ${icon_pngs}
    VERBATIM)
add_custom_target(quorlo_windows_icon DEPENDS ${QUORLO_ICON_FILE})

configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/Quorlo.manifest.in ${QUORLO_MANIFEST_FILE} @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/Quorlo.rc.in ${resource_dir}/Quorlo.rc @ONLY)

target_sources(Quorlo PRIVATE ${resource_dir}/Quorlo.rc)
set_source_files_properties(${resource_dir}/Quorlo.rc PROPERTIES
    OBJECT_DEPENDS "${QUORLO_ICON_FILE};${QUORLO_MANIFEST_FILE}")
add_dependencies(Quorlo quorlo_windows_icon)

# The release program carries no symbols.
target_link_options(Quorlo PRIVATE $<$<CONFIG:Release,MinSizeRel>:-s>)
