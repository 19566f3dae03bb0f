# What `cmake --install` puts where, and the Debian packages `cpack -G DEB` (make package)
# makes of it. Paths follow GNUInstallDirs under any CMAKE_INSTALL_PREFIX; DESTDIR is honoured.
#
# Two components, one package each:
#   tools    vandrel-reverse and vandrel-selftest with their man pages; needs no Qt.
#   desktop  vandrel, its man page, desktop entry, AppStream metainfo and icons; depends on
#            the tools package. Not built with VANDREL_GUI=OFF.

install(TARGETS vandrel-reverse vandrel-selftest
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
if(TARGET vandrel)
  install(TARGETS vandrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT desktop)
endif()

# The installed programs go without the .comment section, which only names the compilers that
# built their objects (the C run-time's among them): it runs after the copy and after the strip
# that a package build asks for.
if(CMAKE_OBJCOPY)
  foreach(program vandrel-reverse vandrel-selftest vandrel)
    if(NOT TARGET ${program})
      continue()
    endif()
    set(component tools)
    if(program STREQUAL vandrel)
      set(component desktop)
    endif()
    install(CODE "
      set(installed \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\")
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section .comment \"\${installed}\"
                      RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR \"cannot remove the .comment section of \${installed}\")
      endif()" COMPONENT ${component})
  endforeach()
endif()

# Every Debian package carries its copyright file and changelog in share/doc/PACKAGE.
set(VANDREL_DEB_RELEASE 1)
set(debian_dir ${CMAKE_BINARY_DIR}/debian)
configure_file(docs/debian/changelog.in ${debian_dir}/changelog.Debian @ONLY)
find_program(GZIP_PROGRAM gzip REQUIRED)
add_custom_command(
  OUTPUT ${debian_dir}/changelog.Debian.gz
  COMMAND ${GZIP_PROGRAM} -9nc ${debian_dir}/changelog.Debian > ${debian_dir}/changelog.Debian.gz
  DEPENDS ${debian_dir}/changelog.Debian
  VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${debian_dir}/changelog.Debian.gz)
set(package_of_tools vandrel-tools)
set(package_of_desktop vandrel)
set(components tools)
if(TARGET vandrel)
  list(APPEND components desktop)
endif()
foreach(component ${components})
  install(FILES docs/debian/copyright ${debian_dir}/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package_of_${component}}
          COMPONENT ${component})
endforeach()

# `cpack` and the `package` target (make package, cmake --build --target package) build the two
# Debian packages, and nothing else.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vandrel)
set(CPACK_PACKAGE_VENDOR "The Vandrel authors")
set(CPACK_PACKAGE_CONTACT "Merrowby <merrowby@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_COMPONENTS_ALL ${components})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # NAME_VERSION-RELEASE_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VANDREL_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # dependencies from dpkg-shlibdeps

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ${package_of_tools})
set(CPACK_DEBIAN_TOOLS_DESCRIPTION
    "reverse the records of a text file, like tac, in bounded memory
vandrel-reverse writes the records of files (lines, or records ended by any
byte string) last first, with tac's command line and tac's bytes. It reads
each file backwards in fixed-size chunks copied out of read-only
memory-mapped views, so a file of any size, with records of any length, is
reversed with a fixed amount of memory. Beyond tac, it replaces a file
atomically with -o or -i.

vandrel-selftest runs the engine's self-test without a window.

These programs need no graphical desktop.")

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME ${package_of_desktop})
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS
    "vandrel-tools (= ${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})")
set(CPACK_DEBIAN_DESKTOP_DESCRIPTION
    "self-test of the Vandrel record reversal engine, in a window
vandrel runs test passes of the Vandrel record reversal engine: each pass
writes two generated files, reverses each one twice and compares the result
with the original. A colour log shows the verdicts and two seven-segment LED
displays the elapsed time and the pass count. Started from the desktop menu
it keeps its scratch files in a folder of its own in the user's cache folder.

The command-line programs are in the package vandrel-tools.")

include(CPack)
