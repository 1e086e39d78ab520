# Installs one issue's reader and its package files under the issue's name. Run by the install
# rules, with TEXTZINE_ISSUE_FILES (the made files), TEXTZINE_READER (the built reader),
# TEXTZINE_STRIP and the install folders set. Macros, not functions, so that every file lands in
# the install manifest, which file(INSTALL) keeps in the caller's scope.
if(NOT EXISTS "${TEXTZINE_ISSUE_FILES}/issue.cmake")
  message(FATAL_ERROR "${TEXTZINE_ISSUE_FILES}/issue.cmake is missing: build the project first")
endif()
include("${TEXTZINE_ISSUE_FILES}/issue.cmake")
set(textzine_name "${TEXTZINE_ISSUE_NAME}")
set(textzine_share "${CMAKE_INSTALL_PREFIX}/${TEXTZINE_DATADIR}")

file(INSTALL "${TEXTZINE_READER}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${TEXTZINE_BINDIR}"
     TYPE PROGRAM RENAME "${textzine_name}")
if(CMAKE_INSTALL_DO_STRIP AND TEXTZINE_STRIP)
  # As Debian strips its own packages: the symbols, and the compiler's notes as well.
  execute_process(COMMAND "${TEXTZINE_STRIP}" --remove-section=.comment --remove-section=.note
                          "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${TEXTZINE_BINDIR}/${textzine_name}"
                  COMMAND_ERROR_IS_FATAL ANY)
endif()

macro(textzine_install_made made destination installed_name)
  file(INSTALL "${TEXTZINE_ISSUE_FILES}/${made}" DESTINATION "${destination}" TYPE FILE
       RENAME "${installed_name}")
endmacro()
textzine_install_made("${TEXTZINE_ISSUE_MANUAL}"
                      "${CMAKE_INSTALL_PREFIX}/${TEXTZINE_MANDIR}/man1" "${textzine_name}.1.gz")
textzine_install_made("${TEXTZINE_ISSUE_DESKTOP_ENTRY}" "${textzine_share}/applications"
                      "${textzine_name}.desktop")
foreach(textzine_size textzine_icon IN ZIP_LISTS TEXTZINE_ISSUE_ICON_SIZES TEXTZINE_ISSUE_ICONS)
  textzine_install_made("${textzine_icon}"
                        "${textzine_share}/icons/hicolor/${textzine_size}x${textzine_size}/apps"
                        "${textzine_name}.png")
endforeach()
textzine_install_made("${TEXTZINE_ISSUE_COPYRIGHT}" "${textzine_share}/doc/${textzine_name}"
                      copyright)
textzine_install_made("${TEXTZINE_ISSUE_CHANGELOG}" "${textzine_share}/doc/${textzine_name}"
                      changelog.gz)
