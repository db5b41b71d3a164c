# tw_add_image(TARGET OUTPUT SOURCES...): builds a plug-in image from the given
# sources (relative to the source tree) and the image runtime, with the m16
# toolchain file in a build of its own, into the MZ file OUTPUT.
# tw_add_dos_program(TARGET OUTPUT LINKER_SCRIPT SOURCES...): the same toolchain
# for a plain DOS program of our own (no plug-in header, no image runtime).
include(ExternalProject)

# One m16 build of the given sources into the MZ file output.
function(tw_add_m16_build target output linker_script mzwrite_flags sources)
  ExternalProject_Add(${target}
    SOURCE_DIR ${CMAKE_SOURCE_DIR}/image/plugin
    BINARY_DIR ${CMAKE_CURRENT_BINARY_DIR}/${target}-build
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/image/Toolchain-m16.cmake
    CMAKE_CACHE_ARGS
      -DTW_SOURCE_ROOT:PATH=${CMAKE_SOURCE_DIR}
      -DTW_SOURCES:STRING=${sources}
      -DTW_LINKER_SCRIPT:FILEPATH=${linker_script}
      -DTW_MZWRITE:FILEPATH=${TW_MZWRITE}
      -DTW_MZWRITE_FLAGS:STRING=${mzwrite_flags}
      -DTW_OUTPUT:FILEPATH=${output}
      -DCMAKE_COMPILE_WARNING_AS_ERROR:BOOL=${TW_WERROR}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${output}
    DEPENDS mzwrite
    USES_TERMINAL_BUILD OFF)
endfunction()

function(tw_add_dos_program target output linker_script)
  tw_add_m16_build(${target} ${output} ${linker_script} "--program" "${ARGN}")
endfunction()

function(tw_add_image target output)
  # Inside the function, so that images added from any directory get them.
  set(TW_IMAGE_RUNTIME_SOURCES
      runtime/image/Header.S
      runtime/image/EntryThunks.S
      runtime/image/GateStub.S
      runtime/image/MemoryRoutines.S
      runtime/image/ImageEntries.cpp
      runtime/image/ImageHostAccess.cpp
      runtime/image/ImageHeap.cpp
      runtime/image/HeapArena.cpp)
  set(sources ${ARGN} ${TW_IMAGE_RUNTIME_SOURCES})
  tw_add_m16_build(${target} ${output} ${CMAKE_SOURCE_DIR}/image/plugin.ld "" "${sources}")
endfunction()
