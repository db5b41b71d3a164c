// The built images' bytes at rest, read here on their own (not through the
// emulator's loader): the MZ header, the relocation table, the entry point and
// stack, the memory asked for, and every field of the plug-in header with the
// areas the host fills in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/session/Session.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kParagraph = 16;
constexpr std::size_t kPage = 512;
constexpr std::size_t kHeaderFieldsBytes = 0x1C;
constexpr std::size_t kDataSegmentBytes = 0xFFF0;   // what the image's data segment gets in memory

// Fields of the MZ header.
enum MzField : std::size_t {
    kLastPageBytes = 0x02,
    kPages = 0x04,
    kRelocationCount = 0x06,
    kHeaderParagraphs = 0x08,
    kMinAlloc = 0x0A,
    kMaxAlloc = 0x0C,
    kInitialSs = 0x0E,
    kInitialSp = 0x10,
    kInitialIp = 0x14,
    kInitialCs = 0x16,
    kRelocationTable = 0x18,
};

// Fields of the plug-in header at load-module offset 0.
enum PluginField : std::size_t {
    kExitRoutine = 0x00,
    kInitRoutine = 0x04,
    kHostDataSegment = 0x08,
    kMainEntry = 0x0A,
    kServiceTable = 0x0E,
    kDataBlock = 0x12,
    kSdkVersion = 0x16,
};

constexpr std::uint16_t kDosEntry = 0x18;
constexpr std::size_t kServiceSlots = 256;
constexpr std::size_t kDataBlockBytes = 144;

Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::uint16_t word(const Bytes& b, std::size_t at) {
    return at + 2 <= b.size() ? static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)) : 0xFFFF;
}

std::size_t roundUp(std::size_t n, std::size_t unit) { return (n + unit - 1) / unit * unit; }

struct ImageCase {
    const char* name;
    std::filesystem::path path;
};
void PrintTo(const ImageCase& c, std::ostream* out) { *out << c.name; }

class ImageFile : public ::testing::TestWithParam<ImageCase> {
protected:
    void SetUp() override {
        file = readFile(GetParam().path);
        ASSERT_GE(file.size(), kHeaderFieldsBytes) << GetParam().path;
        headerBytes = word(file, kHeaderParagraphs) * kParagraph;
        ASSERT_LE(headerBytes, file.size());
        module.assign(file.begin() + static_cast<std::ptrdiff_t>(headerBytes), file.end());
        ASSERT_GE(module.size(), 0x40u);
        dataBase = word(module, kDataBlock + 2) * kParagraph;   // the data segment, at rest relative to the module
    }
    Bytes file;
    Bytes module;   // the load module
    std::size_t headerBytes = 0;
    std::size_t dataBase = 0;
};

TEST_P(ImageFile, MzHeaderDescribesTheFileExactly) {
    EXPECT_EQ(file[0], 'M');
    EXPECT_EQ(file[1], 'Z');
    const std::size_t pages = word(file, kPages);
    const std::size_t lastPage = word(file, kLastPageBytes);
    EXPECT_EQ(pages, roundUp(file.size(), kPage) / kPage);
    EXPECT_EQ(lastPage, file.size() % kPage);
    EXPECT_EQ(headerBytes % kParagraph, 0u);
    EXPECT_GE(headerBytes, kHeaderFieldsBytes + 5 * 4);
}

TEST_P(ImageFile, RelocationsAreExactlyTheSegmentWordsOfTheFiveFarPointers) {
    ASSERT_EQ(word(file, kRelocationCount), 5);
    const std::size_t table = word(file, kRelocationTable);
    ASSERT_LE(table + 5 * 4, headerBytes);
    std::set<std::pair<std::uint16_t, std::uint16_t>> entries;
    for (std::size_t i = 0; i < 5; ++i) entries.insert({word(file, table + 4 * i), word(file, table + 4 * i + 2)});
    const std::set<std::pair<std::uint16_t, std::uint16_t>> expected = {
        {kExitRoutine + 2, 0}, {kInitRoutine + 2, 0}, {kMainEntry + 2, 0}, {kServiceTable + 2, 0}, {kDataBlock + 2, 0}};
    EXPECT_EQ(entries, expected);
}

TEST_P(ImageFile, EntryPointIsTheDosEntryBehindThePluginHeader) {
    EXPECT_EQ(word(file, kInitialCs), 0);
    EXPECT_EQ(word(file, kInitialIp), kDosEntry);
}

TEST_P(ImageFile, StackAndMinAllocLieInTheMemoryTheImageAsksFor) {
    const std::size_t memory = roundUp(module.size(), kParagraph) + word(file, kMinAlloc) * kParagraph;
    // The data segment gets its whole 64 KiB (less the last paragraph) behind its start.
    EXPECT_EQ(memory, dataBase + kDataSegmentBytes);
    EXPECT_GE(word(file, kMaxAlloc), word(file, kMinAlloc));
    const std::size_t stackTop = word(file, kInitialSs) * kParagraph + word(file, kInitialSp);
    EXPECT_EQ(word(file, kInitialSp) % 2, 0);
    EXPECT_GT(stackTop, module.size()) << "the DOS entry's stack must not overlay the load module";
    EXPECT_LE(stackTop, memory);
}

TEST_P(ImageFile, PluginHeaderFieldsAtRest) {
    EXPECT_EQ(module[kHostDataSegment], 'T');
    EXPECT_EQ(module[kHostDataSegment + 1], 'W');
    EXPECT_EQ(word(module, kSdkVersion), 215);
    // The three entries: offsets in the code segment (paragraph 0 at rest), distinct,
    // behind the header and the DOS entry.
    std::set<std::uint16_t> entries;
    for (std::size_t field : {kExitRoutine, kInitRoutine, kMainEntry}) {
        SCOPED_TRACE("field at " + std::to_string(field));
        EXPECT_EQ(word(module, field + 2), 0);
        const std::uint16_t offset = word(module, field);
        EXPECT_GT(offset, kDosEntry);
        EXPECT_LT(offset, dataBase);
        entries.insert(offset);
    }
    EXPECT_EQ(entries.size(), 3u);
    // Both areas in the data segment.
    EXPECT_EQ(word(module, kServiceTable + 2), word(module, kDataBlock + 2));
    EXPECT_EQ(dataBase % kParagraph, 0u);
}

TEST_P(ImageFile, ServiceTableHolds256Placeholders) {
    const std::size_t table = dataBase + word(module, kServiceTable);
    ASSERT_LE(table + kServiceSlots * 4, module.size());
    for (std::size_t slot = 0; slot < kServiceSlots; ++slot) {
        const std::size_t at = table + slot * 4;
        ASSERT_EQ(word(module, at), 0x4321) << "slot " << slot;
        ASSERT_EQ(word(module, at + 2), 0x8765) << "slot " << slot;
    }
}

TEST_P(ImageFile, DataBlockHolds72WordsOfABCD) {
    const std::size_t block = dataBase + word(module, kDataBlock);
    ASSERT_LE(block + kDataBlockBytes, module.size());
    for (std::size_t i = 0; i < kDataBlockBytes; i += 2) ASSERT_EQ(word(module, block + i), 0xABCD) << "byte " << i;
    // The two areas do not overlap.
    const std::size_t table = dataBase + word(module, kServiceTable);
    EXPECT_TRUE(block >= table + kServiceSlots * 4 || block + kDataBlockBytes <= table);
}

TEST_P(ImageFile, DosEntryPrintsItsBannerWithFunction09hAndEndsWith4Ch) {
    // push cs; pop ds; mov dx, banner; mov ah, 09h; int 21h; mov ax, 4C01h; int 21h
    const Bytes code(module.begin() + kDosEntry, module.begin() + kDosEntry + 14);
    const Bytes expected = {0x0E, 0x1F, 0xBA, code[3], code[4], 0xB4, 0x09, 0xCD, 0x21, 0xB8, 0x01, 0x4C, 0xCD, 0x21};
    EXPECT_EQ(code, expected);
    const std::uint16_t banner = word(code, 3);
    const std::string text = "Tarnwick SDK 2.15\r\n$\x1a";
    ASSERT_LE(banner + text.size(), module.size());
    EXPECT_EQ(std::string(module.begin() + banner, module.begin() + banner + static_cast<std::ptrdiff_t>(text.size())),
              text);
}

INSTANTIATE_TEST_SUITE_P(Images, ImageFile,
                         ::testing::Values(ImageCase{"Product", tarn::PluginPaths::product().image},
                                           ImageCase{"Probe", tarn::PluginPaths::probe().image}),
                         [](const ::testing::TestParamInfo<ImageCase>& info) { return info.param.name; });

}  // namespace
