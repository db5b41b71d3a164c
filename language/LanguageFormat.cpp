/*
 * Holds the extensions, dot included, from which both paths are built.
 */
#include "language/LanguageFormat.h"

namespace language {

const char* languageExtension = ".TWL";
const char kIndexExtension[] = ".TLI";

}  // namespace language
