list(APPEND PLUGIN_SOURCES
    dosutil/FileHelpers.cpp
    dosutil/HostDirectory.cpp
    dosutil/HostString.cpp
    dosutil/KeyboardBuffer.cpp
    dosutil/PathHelpers.cpp)
