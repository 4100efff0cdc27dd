# corvane_linux_bundle(<target> PROGRAM <program target> BUNDLE_FILES <tool target>
#                      VERSION <version> OUTPUT <dir>)
# A target that lays out <dir>/Corvane/ and <dir>/corvane-desktop-<version>-linux-x86_64.tar.gz
# from a built program (packaging/linux/make-bundle.sh). VERSION must be the version the
# tool's configuration carries; it only names the file the build waits for.
function(corvane_linux_bundle target)
  cmake_parse_arguments(ARG "" "PROGRAM;BUNDLE_FILES;VERSION;OUTPUT" "" ${ARGN})
  set(linux_dir ${CMAKE_SOURCE_DIR}/packaging/linux)
  set(package ${ARG_OUTPUT}/corvane-desktop-${ARG_VERSION}-linux-x86_64.tar.gz)
  file(GLOB templates ${linux_dir}/*.in)
  file(GLOB_RECURSE web_shell ${CMAKE_SOURCE_DIR}/web-shell/*)
  add_custom_command(
    OUTPUT ${package}
    COMMAND ${linux_dir}/make-bundle.sh $<TARGET_FILE:${ARG_BUNDLE_FILES}> $<TARGET_FILE:corvane-release>
            $<TARGET_FILE:${ARG_PROGRAM}> ${ARG_OUTPUT}
    DEPENDS ${ARG_PROGRAM} ${ARG_BUNDLE_FILES} corvane-release ${linux_dir}/make-bundle.sh ${templates} ${web_shell}
            ${CMAKE_SOURCE_DIR}/icons/corvane/icon.png
    COMMENT "Laying out the Linux bundle and package in ${ARG_OUTPUT}")
  add_custom_target(${target} DEPENDS ${package})
endfunction()
