/*
 * Turns the bytes of an MZ executable into a header-free load module with its start registers and
 * relocation list, then reads the layout record embedded in that module. Loading from disk goes
 * through the same parser as bytes already in memory, and the layout step needs a parsed image.
 * Input that fails a check ends in a HostFault, so no partly filled result reaches the caller.
 */
#include "host/emu/MzImage.h"

#include <cstring>

#include "host/core/Guest.h"
#include "toolbase/RegularFile.h"
#include "image/MzFormat.h"
#include "runtime/image/ImageLayout.h"

namespace tarn::emu {

namespace {

using namespace tw_mz;

// A real-mode program fits in the first megabyte; anything larger is no image.
constexpr std::size_t kLargestImage = 1u << 20;

std::uint16_t word(const std::vector<std::uint8_t>& b, std::size_t at) {
    // Both bytes must lie inside the buffer: in 10 bytes, offset 8 is the last that passes.
    if (at + 2 > b.size()) throw HostFault("MZ file truncated");
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

}  // namespace

std::uint32_t MzImage::memoryBytes() const {
    // The module is rounded up to whole paragraphs before the extra ones are added: 100 bytes with
    // a minAlloc of 2 give 112 + 32 = 144.
    std::uint32_t loaded = (static_cast<std::uint32_t>(loadModule.size()) + kParagraph - 1) / kParagraph * kParagraph;
    return loaded + static_cast<std::uint32_t>(minAlloc) * kParagraph;
}

MzImage MzImage::read(const std::filesystem::path& file) {
    const FileContents contents = readRegularFile(file, kLargestImage);
    if (contents.problem != FileProblem::None) throw HostFault("the image " + contents.message);
    return parse(std::vector<std::uint8_t>(contents.bytes.begin(), contents.bytes.end()));
}

MzImage MzImage::parse(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < kFixedHeaderBytes || bytes[0] != 'M' || bytes[1] != 'Z') {
        throw HostFault("not an MZ file (no MZ signature)");
    }
    const std::uint32_t pages = word(bytes, kPages);
    const std::uint32_t lastPage = word(bytes, kLastPageBytes);
    // The page count includes a partly filled last page, and a last-page size of 0 means it is
    // full: 3 pages with 100 give 2 * 512 + 100 = 1124, with 0 they give 1536. A page count of 0
    // would wrap here, so the check below must come before any use of the result.
    const std::uint32_t fileBytes = lastPage == 0 ? pages * kPage : (pages - 1) * kPage + lastPage;
    const std::uint32_t headerBytes = static_cast<std::uint32_t>(word(bytes, kHeaderParagraphs)) * kParagraph;
    if (pages == 0 || fileBytes > bytes.size() || headerBytes > fileBytes) {
        throw HostFault("MZ header sizes do not fit the file");
    }
    MzImage image;
    // Bytes past the size the header states are left out of the module.
    image.loadModule.assign(bytes.begin() + headerBytes, bytes.begin() + fileBytes);
    image.minAlloc = word(bytes, kMinAlloc);
    image.maxAlloc = word(bytes, kMaxAlloc);
    image.initialSs = word(bytes, kInitialSs);
    image.initialSp = word(bytes, kInitialSp);
    image.initialIp = word(bytes, kInitialIp);
    image.initialCs = word(bytes, kInitialCs);
    const std::uint16_t count = word(bytes, kRelocationCount);
    const std::size_t table = word(bytes, kRelocationTable);
    // Checked even when the count is 0, so the table offset must still lie within the header.
    if (table + count * 4u > headerBytes) throw HostFault("MZ relocation table outside the header");
    for (std::uint16_t i = 0; i < count; ++i) {
        // Each entry is an offset word followed by a segment word, kept in that order and not
        // applied here.
        image.relocations.emplace_back(word(bytes, table + i * 4u), word(bytes, table + i * 4u + 2));
    }
    return image;
}

ImageLayout ImageLayout::read(const MzImage& image) {
    const auto& m = image.loadModule;
    // The size test comes first so that the comparison never reads past a short module.
    if (m.size() < TW_LAYOUT_OFFSET + TW_LAYOUT_BYTES ||
        std::memcmp(m.data() + TW_LAYOUT_OFFSET, TW_LAYOUT_MAGIC, 4) != 0) {
        throw HostFault("the image carries no layout record (not built by this project's image build)");
    }
    auto field = [&](std::size_t at) { return word(m, TW_LAYOUT_OFFSET + at); };
    ImageLayout layout;
    layout.dataParagraph = field(TW_LAYOUT_DATA_PARAGRAPH);
    layout.bssBegin = field(TW_LAYOUT_BSS_BEGIN);
    layout.bssEnd = field(TW_LAYOUT_BSS_END);
    layout.stackBase = field(TW_LAYOUT_STACK_BASE);
    layout.stackTop = field(TW_LAYOUT_STACK_TOP);
    layout.heapBase = field(TW_LAYOUT_HEAP_BASE);
    layout.heapEnd = field(TW_LAYOUT_HEAP_END);
    layout.heapPeak = field(TW_LAYOUT_HEAP_PEAK);
    layout.savedStackPosition = field(TW_LAYOUT_SAVED_STACK);
    layout.heapFailAt = field(TW_LAYOUT_HEAP_FAIL_AT);
    // An empty heap is accepted, an empty stack is not.
    if (layout.stackBase >= layout.stackTop || layout.heapBase > layout.heapEnd) {
        throw HostFault("the image's layout record is inconsistent");
    }
    return layout;
}

}  // namespace tarn::emu
