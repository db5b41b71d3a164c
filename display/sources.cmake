list(APPEND PLUGIN_SOURCES
    display/TextFileDisplay.cpp)
