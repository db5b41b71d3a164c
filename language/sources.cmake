list(APPEND PLUGIN_SOURCES
    language/LanguageFormat.cpp
    language/PointerList.cpp
    language/PromptCache.cpp
    language/PromptContext.cpp
    language/PromptRecord.cpp
    language/PromptContextShowPrompt.cpp
    language/ReadyPrompts.cpp)
