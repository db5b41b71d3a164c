list(APPEND PLUGIN_SOURCES
    terminal/AnsiHandler.cpp
    terminal/AnsiParameters.cpp
    terminal/AvatarHandler.cpp
    terminal/BackslashCodeHandler.cpp
    terminal/CodeHandler.cpp
    terminal/HostTerminalDriver.cpp
    terminal/OutputStream.cpp
    terminal/ScreenState.cpp
    terminal/SequenceBuffer.cpp
    terminal/TerminalDriver.cpp)
