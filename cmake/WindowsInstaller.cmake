# The Windows installer, Quorlo-<version>-setup.exe, built with Debian's NSIS (makensis) from
# packaging/windows/Quorlo.nsi.in whenever the program changes. Included after
# cmake/WindowsResources.cmake, whose icon and publisher it takes.

find_program(QUORLO_MAKENSIS makensis REQUIRED)

set(QUORLO_INSTALLER_FILE ${CMAKE_BINARY_DIR}/Quorlo-${PROJECT_VERSION}-setup.exe)
set(QUORLO_PROGRAM_FILE ${CMAKE_BINARY_DIR}/Quorlo.exe)
set(installer_script ${CMAKE_BINARY_DIR}/packaging/Quorlo.nsi)
configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/Quorlo.nsi.in ${installer_script} @ONLY)

add_custom_command(OUTPUT ${QUORLO_INSTALLER_FILE}
    COMMAND ${QUORLO_MAKENSIS} -V2 -NOCD ${installer_script}
    DEPENDS Quorlo ${installer_script} ${QUORLO_ICON_FILE}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    COMMENT "Building the installer ${QUORLO_INSTALLER_FILE}"
    VERBATIM)
add_custom_target(installer ALL DEPENDS ${QUORLO_INSTALLER_FILE})
