# The plug-in's sources shared by both builds, relative to the source tree. Each
# subsystem lists its own in <folder>/sources.cmake.
set(PLUGIN_SOURCES)
foreach(part runtime job terminal language display hostio)
  include(${CMAKE_CURRENT_LIST_DIR}/../${part}/sources.cmake)
endforeach()
