/*
 * Writes a LanguageImage as TOML text that readSource turns back into an equal image. It leaves
 * out what the reader fills in by itself: trailing zero header bytes, a prompt count equal to the
 * number of records, filler prompts, empty hot-keys and a zero reserved word. A change to a
 * default in Prompt or in the reader therefore has to be matched here.
 */
#include "tools/twlc/SourceWriter.h"

#include <cstdio>

#include "tools/twlc/TextCodec.h"

namespace twlc {

namespace {

// The digits argument is the least width, padded with zeros: 7 with two digits gives 0x07, and
// with four 0x0007.
std::string hexByte(unsigned value, int digits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%0*X", digits, value);
    return buffer;
}

}  // namespace

std::string writeSource(const LanguageImage& image) {
    std::string out = "# A language source written by twlc dump; twlc build turns it back into the\n"
                      "# same language file. The format is described in twlc's README.\n";
    // Ends just past the last non-zero header byte. Zeros between other bytes are kept, and a
    // header of zeros alone ends at 0 and gets no key.
    std::size_t headerUsed = image.header.size();
    while (headerUsed > 0 && image.header[headerUsed - 1] == 0) --headerUsed;
    // The count is a field of its own in the file and may disagree with the records. It is written
    // only then, since the reader otherwise derives it from the highest number.
    const bool countDiffers = image.promptCount != image.prompts.size();
    if (headerUsed > 0 || countDiffers) {
        out += "\n[language]\n";
        if (headerUsed > 0)
            out += "header = " +
                   encodeTomlString(std::string_view(reinterpret_cast<const char*>(image.header.data()), headerUsed)) + "\n";
        if (countDiffers)
            out += "prompt_count = " + std::to_string(image.promptCount) + "   # the records number " +
                   std::to_string(image.prompts.size()) + "\n";
    }
    for (std::size_t i = 0; i < image.prompts.size(); ++i) {
        const Prompt& p = image.prompts[i];
        // With five prompts of which 3 to 5 are fillers, 3 and 4 are skipped and 5 is written.
        // Reading number 5 makes the vector five long again and so restores the other two.
        if (p.isFiller() && i + 1 < image.prompts.size()) continue;
        out += "\n[[prompt]]\nnumber = " + std::to_string(i + 1) + "\n";
        out += "text = " + encodeTomlString(p.text) + "\n";
        out += "colour = " + hexByte(p.colour, 2) + "\n";
        out += "highlight = " + hexByte(p.highlight, 2) + "\n";
        if (!p.hotKeys.empty()) out += "hotkeys = " + encodeTomlString(p.hotKeys) + "\n";
        if (p.reserved != 0) out += "reserved = " + hexByte(p.reserved, 4) + "\n";
    }
    return out;
}

}  // namespace twlc
