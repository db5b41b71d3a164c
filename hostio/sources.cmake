list(APPEND PLUGIN_SOURCES
    hostio/FileHelpers.cpp
    hostio/HostDirectory.cpp
    hostio/HostString.cpp
    hostio/KeyboardBuffer.cpp
    hostio/PathHelpers.cpp)
