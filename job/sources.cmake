list(APPEND PLUGIN_SOURCES
    job/CommandLine.cpp
    job/ControlCodes.cpp
    job/NodeMessageDelivery.cpp
    job/NodeMessageFile.cpp
    job/NodeMessageJob.cpp
    job/NodeMessageLine.cpp
    job/PromptOutput.cpp)
