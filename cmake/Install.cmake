# cmake --install build --prefix P (DESTDIR too): tarnhost and twlc in P/bin;
# the image, its symbols, TWDOS and the example tree (with its built language
# files) in P/share/nodemsg; the native plug-in in P/lib/nodemsg; the guide and
# the README in P/share/doc/nodemsg; the man pages, made from the tools' own
# --help, in P/share/man/man1; the systemd unit for serve in
# P/lib/systemd/system. The installed tarnhost finds its image and example
# from where it is (host/session/InstalledPaths.cpp), whatever the directory.
include(GNUInstallDirs)

set(TW_INSTALL_DATA_DIR ${CMAKE_INSTALL_DATADIR}/nodemsg)
set(TW_INSTALL_PLUGIN_DIR lib/nodemsg)

find_program(HELP2MAN help2man REQUIRED)
set(TW_MAN_PAGES ${CMAKE_BINARY_DIR}/man/tarnhost.1 ${CMAKE_BINARY_DIR}/man/twlc.1)
add_custom_command(
    OUTPUT ${TW_MAN_PAGES}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/manpage.sh $<TARGET_FILE:tarnhost> tarnhost
            "the stand-in Tarnwick host for the node message plug-in" ${CMAKE_BINARY_DIR}/man/tarnhost.1
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/manpage.sh $<TARGET_FILE:twlc> twlc
            "the language file compiler for the node message plug-in" ${CMAKE_BINARY_DIR}/man/twlc.1
    DEPENDS tarnhost twlc ${CMAKE_SOURCE_DIR}/scripts/manpage.sh
    COMMENT "help2man: tarnhost.1 and twlc.1 from their --help"
    VERBATIM)
add_custom_target(man_pages ALL DEPENDS ${TW_MAN_PAGES})


install(TARGETS tarnhost twlc RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS nodemsg_native LIBRARY DESTINATION ${TW_INSTALL_PLUGIN_DIR})
install(FILES ${CMAKE_BINARY_DIR}/image/NODEMSG.EXE ${CMAKE_BINARY_DIR}/image/NODEMSG.elf ${TW_TWDOS_EXE}
        DESTINATION ${TW_INSTALL_DATA_DIR})
# The example tree as a sysop copies it: its built language files in LANG, and
# neither the source's build file nor the copies the tests start from.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/bbs/ DESTINATION ${TW_INSTALL_DATA_DIR}/examples/bbs
        PATTERN lang EXCLUDE PATTERN pristine EXCLUDE)
install(DIRECTORY ${CMAKE_BINARY_DIR}/examples/bbs/LANG DESTINATION ${TW_INSTALL_DATA_DIR}/examples/bbs)
install(FILES ${CMAKE_SOURCE_DIR}/examples/bbs/lang/ENGLISH.toml DESTINATION ${TW_INSTALL_DATA_DIR}/examples)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/SYSOP.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${TW_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The unit names the installed tarnhost: made at install time, for the prefix
# given to cmake --install.
install(CODE "
    file(READ \"${CMAKE_SOURCE_DIR}/dist/tarnhost-serve.service.in\" unit)
    string(REPLACE \"@PREFIX@\" \"\${CMAKE_INSTALL_PREFIX}\" unit \"\${unit}\")
    string(REPLACE \"@BINDIR@\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\" unit \"\${unit}\")
    set(where \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\")
    message(STATUS \"Installing: \${where}/tarnhost-serve.service\")
    file(WRITE \"\${where}/tarnhost-serve.service\" \"\${unit}\")
")
