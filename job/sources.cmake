list(APPEND PLUGIN_SOURCES job/NodeMessageJob.cpp)
