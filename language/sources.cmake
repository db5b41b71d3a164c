list(APPEND PLUGIN_SOURCES
    language/LanguageFormat.cpp
    language/PointerList.cpp
    language/PromptCache.cpp
    language/PromptRecord.cpp)
