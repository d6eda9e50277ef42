# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) on the files it has staged, before it packs them.
# For the Debian package only, what Debian puts in a package beyond the install: the
# package's changelog, lintian's overrides (each with its reason), and programs stripped of
# the compiler's notes as dh_strip strips them (cpack's own strip leaves .comment in).
if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()

set(root ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})

# -9n: the smallest file, and no name nor time stamp inside, as lintian asks.
set(changelog ${root}/share/doc/horavox/changelog.Debian.gz)
execute_process(COMMAND ${CPACK_HORAVOX_GZIP} -9nc ${CPACK_HORAVOX_DEBIAN_CHANGELOG}
                OUTPUT_FILE ${changelog} COMMAND_ERROR_IS_FATAL ANY)

set(overrides ${root}/share/lintian/overrides/horavox)
file(MAKE_DIRECTORY ${root}/share/lintian/overrides)
file(COPY_FILE ${CPACK_HORAVOX_LINTIAN_OVERRIDES} ${overrides})

file(CHMOD ${changelog} ${overrides} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

foreach(program horavox horavox-board)
    execute_process(COMMAND ${CPACK_HORAVOX_OBJCOPY} --remove-section=.comment
                            ${root}/bin/${program}
                    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
