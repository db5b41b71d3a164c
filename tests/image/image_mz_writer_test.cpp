// The MZ writer and the emulated host's MZ reader against each other, with
// load modules of sizes around the 512-byte pages, and the input each refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "host/core/Guest.h"
#include "host/emu/MzImage.h"
#include "image/MzWriter.h"

namespace {

using tarn::HostFault;
using tarn::emu::MzImage;

std::vector<std::uint8_t> module(std::size_t bytes) {
    std::vector<std::uint8_t> m(bytes);
    for (std::size_t i = 0; i < bytes; ++i) m[i] = static_cast<std::uint8_t>(i * 13 + 1);
    return m;
}

TEST(MzWriter, WhatItWritesReadsBackExactly) {
    const std::size_t header = 0x30;   // 0x1C fixed bytes and five relocations, in paragraphs
    // Sizes that make the file end just before, at and after a page boundary.
    for (std::size_t bytes : {std::size_t{0x18}, 512 - header - 1, 512 - header, 512 - header + 1, std::size_t{20000}}) {
        SCOPED_TRACE("load module of " + std::to_string(bytes) + " bytes");
        const auto load = module(bytes);
        tw_image::MzLayout layout;
        layout.memoryBytes = static_cast<std::uint32_t>(bytes + 0x9000);
        layout.entryOffset = 0x18;
        layout.stackParagraph = 0x123;
        layout.stackTop = 0x7FF0;
        const auto file = tw_image::writeMz(load, layout);
        EXPECT_EQ(file.size(), header + bytes);
        const MzImage image = MzImage::parse(file);
        EXPECT_EQ(image.loadModule, load);
        EXPECT_EQ(image.initialCs, 0);
        EXPECT_EQ(image.initialIp, 0x18);
        EXPECT_EQ(image.initialSs, 0x123);
        EXPECT_EQ(image.initialSp, 0x7FF0);
        EXPECT_EQ(image.maxAlloc, image.minAlloc);
        // Memory in whole paragraphs, never less than asked for.
        EXPECT_GE(image.memoryBytes(), layout.memoryBytes);
        EXPECT_LT(image.memoryBytes(), layout.memoryBytes + 32);
        const std::vector<std::pair<std::uint16_t, std::uint16_t>> relocations = {
            {0x02, 0}, {0x06, 0}, {0x0C, 0}, {0x10, 0}, {0x14, 0}};
        EXPECT_EQ(image.relocations, relocations);
    }
}

// TWDOS.EXE: a DOS program of our own, without a plug-in header to relocate.
TEST(MzWriter, APlainProgramHasNoRelocationsAndNoHeaderOfItsOwn) {
    tw_image::MzLayout layout;
    layout.memoryBytes = 0x4000;
    layout.pluginHeader = false;
    for (std::size_t bytes : {std::size_t{0x10}, std::size_t{0x1000}}) {
        const auto load = module(bytes);
        const auto file = tw_image::writeMz(load, layout);
        EXPECT_EQ(file.size(), 0x20 + bytes);   // the fixed header in whole paragraphs
        const MzImage image = MzImage::parse(file);
        EXPECT_EQ(image.loadModule, load);
        EXPECT_TRUE(image.relocations.empty());
    }
}

TEST(MzWriter, RefusesLayoutsAnMzFileCannotHold) {
    tw_image::MzLayout layout;
    layout.memoryBytes = 0x1000;
    EXPECT_THROW(tw_image::writeMz(module(0x17), layout), std::runtime_error);   // no room for the plug-in header
    layout.memoryBytes = 0x10;
    EXPECT_THROW(tw_image::writeMz(module(0x100), layout), std::runtime_error);  // memory below the module
    layout.memoryBytes = 0x200000;
    EXPECT_THROW(tw_image::writeMz(module(0x100), layout), std::runtime_error);  // min-alloc past 16 bits
}

TEST(MzImage, RefusesFilesDosWouldNotLoad) {
    tw_image::MzLayout layout;
    layout.memoryBytes = 0x1000;
    const auto good = tw_image::writeMz(module(0x200), layout);
    ASSERT_NO_THROW(MzImage::parse(good));

    auto notMz = good;
    notMz[0] = 'Z';
    auto truncated = good;
    truncated.resize(good.size() - 1);
    auto headerTooBig = good;
    headerTooBig[0x08] = 0xFF;   // header paragraphs past the file
    auto relocationsOutside = good;
    relocationsOutside[0x18] = 0x2E;   // the table's five entries run past the header
    const std::vector<std::uint8_t> tiny = {'M', 'Z', 0, 0};
    const std::vector<const std::vector<std::uint8_t>*> bads = {&notMz, &truncated, &headerTooBig,
                                                               &relocationsOutside, &tiny};
    for (const std::vector<std::uint8_t>* bad : bads) {
        EXPECT_THROW(MzImage::parse(*bad), HostFault);
    }
}

TEST(MzImage, AnImageWithoutOurLayoutRecordIsRefused) {
    tw_image::MzLayout layout;
    layout.memoryBytes = 0x1000;
    const MzImage image = MzImage::parse(tw_image::writeMz(module(0x200), layout));
    EXPECT_THROW(tarn::emu::ImageLayout::read(image), HostFault);
}

}  // namespace
