list(APPEND PLUGIN_SOURCES runtime/HostServices.cpp runtime/StartupList.cpp)
