/*
 * Builds the executable in memory: a zeroed header of whole paragraphs, its words, the relocation
 * entries, then the load module unchanged. Sizes are checked before anything is laid out. The
 * header words go through putWord, which throws on a value above 16 bits instead of cutting it.
 */
#include "image/MzWriter.h"

#include <stdexcept>

#include "image/MzFormat.h"

namespace tw_image {

namespace {

using namespace tw_mz;

void putWord(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    if (value > 0xFFFF) throw std::runtime_error("MZ field out of range");
    out[at] = static_cast<std::uint8_t>(value);
    out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint32_t paragraphsFor(std::uint32_t bytes) { return (bytes + kParagraph - 1) / kParagraph; }

}  // namespace

std::vector<std::uint8_t> writeMz(const std::vector<std::uint8_t>& loadModule, const MzLayout& layout) {
    const std::uint32_t relocations =
        layout.pluginHeader ? sizeof kHeaderSegmentWords / sizeof kHeaderSegmentWords[0] : 0;
    // Five relocations need 28 + 20 = 48 bytes, exactly 3 paragraphs; with none, 28 bytes round up
    // to 32.
    const std::uint32_t headerBytes = paragraphsFor(kFixedHeaderBytes + relocations * 4) * kParagraph;
    const std::uint32_t loadBytes = static_cast<std::uint32_t>(loadModule.size());
    // DOS patches the listed words at load time, the last at 0x14, so the module must reach past
    // them.
    if (layout.pluginHeader && loadBytes < 0x18) throw std::runtime_error("load module shorter than the plug-in header");
    if (layout.memoryBytes < loadBytes) throw std::runtime_error("memory size below the load module size");

    std::vector<std::uint8_t> out(headerBytes, 0);
    const std::uint32_t fileBytes = headerBytes + loadBytes;
    // min-alloc counts from the end of the load module as DOS rounds it: whole paragraphs.
    const std::uint32_t extra = paragraphsFor(layout.memoryBytes) - paragraphsFor(loadBytes);

    out[kSignature] = 'M';
    out[kSignature + 1] = 'Z';
    // A file of 1000 bytes gives 488 here and 2 pages; one of 1024 gives 0 and 2.
    putWord(out, kLastPageBytes, fileBytes % kPage);
    putWord(out, kPages, (fileBytes + kPage - 1) / kPage);
    putWord(out, kRelocationCount, relocations);
    putWord(out, kHeaderParagraphs, headerBytes / kParagraph);
    putWord(out, kMinAlloc, extra);
    // The same as min-alloc, so DOS hands the program no more memory than it asks for.
    putWord(out, kMaxAlloc, extra);
    putWord(out, kInitialSs, layout.stackParagraph);
    putWord(out, kInitialSp, layout.stackTop);
    putWord(out, kChecksum, 0);
    putWord(out, kInitialIp, layout.entryOffset);
    putWord(out, kInitialCs, 0);
    putWord(out, kRelocationTable, kFixedHeaderBytes);
    putWord(out, kOverlay, 0);
    std::size_t at = kFixedHeaderBytes;
    for (std::uint32_t i = 0; i < relocations; ++i) {
        const std::uint16_t offset = kHeaderSegmentWords[i];
        putWord(out, at, offset);   // offset within the segment
        putWord(out, at + 2, 0);    // segment, relative to the load module
        at += 4;
    }
    out.insert(out.end(), loadModule.begin(), loadModule.end());
    return out;
}

}  // namespace tw_image
