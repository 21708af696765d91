/*
 * Checks MachOInspector::architectures on hand-built byte buffers and on files in a temporary
 * folder. The helpers write thin Mach-O headers, universal (fat) headers with 32- or 64-bit slice
 * entries, and ELF header prefixes. The cases show which CPU architectures come back, in header
 * order with repeats dropped, and which inputs give none. The file tests show that only regular
 * files are read, from their first bytes, and that a FIFO with no writer returns at once.
 */
#include "app/system/MachOInspector.h"

#include "support/Eventually.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Arch = CPUArchitecture;
using Bytes = std::vector<std::uint8_t>;

namespace {

// CPU type words for the two architectures the cases name most. thin() stores them little-endian
// and fat() big-endian.
constexpr std::uint32_t arm64 = 0x0100000C;
constexpr std::uint32_t x86_64 = 0x01000007;

// Appends v with its most significant byte first.
void putBig(Bytes& b, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(static_cast<std::uint8_t>(v >> shift));
}

void putLittle(Bytes& b, std::uint32_t v)
{
    for (int shift = 0; shift <= 24; shift += 8)
        b.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A Mach-O header as the linker writes it on a little-endian machine.
Bytes thin(std::uint32_t magicAsStored, std::uint32_t cpuType)
{
    Bytes b;
    // The magic is written byte for byte as given, while the words after it are stored
    // little-endian.
    putBig(b, magicAsStored);
    putLittle(b, cpuType);
    putLittle(b, 0);   // cpusubtype
    putLittle(b, 2);   // MH_EXECUTE
    return b;
}

// A universal header: big-endian magic and count, then one entry per slice.
Bytes fat(std::uint32_t magic, std::vector<std::uint32_t> cpuTypes, std::uint32_t count = UINT32_MAX)
{
    Bytes b;
    putBig(b, magic);
    // count overrides the slice count written in the header, so a header can claim more slices
    // than the entries that follow. UINT32_MAX means the real number of entries is used.
    putBig(b, count == UINT32_MAX ? static_cast<std::uint32_t>(cpuTypes.size()) : count);
    // 0xCAFEBABF headers get eight-word entries and others get five. After the cpu type and
    // subtype, the remaining words are filled with 0x4000, which no case inspects.
    const int wordsPerEntry = magic == 0xCAFEBABF ? 8 : 5;
    for (std::size_t i = 0; i < cpuTypes.size(); ++i) {
        putBig(b, cpuTypes[i]);
        putBig(b, static_cast<std::uint32_t>(i));   // subtype
        for (int w = 2; w < wordsPerEntry; ++w)
            putBig(b, 0x4000);
    }
    return b;
}

// The first 20 bytes of an ELF header: class, byte order and e_machine.
Bytes elf(std::uint16_t machine, bool bigEndian = false)
{
    // ELF magic, class 2, a data byte of 1 or 2 for byte order, version 1, padding to byte 16 and
    // a two-byte e_type. e_machine at bytes 18 and 19 is filled in below, in the chosen byte
    // order.
    Bytes b = {0x7F, 'E', 'L', 'F', 2, std::uint8_t(bigEndian ? 2 : 1), 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0};
    b[bigEndian ? 18 : 19] = std::uint8_t(machine >> 8);
    b[bigEndian ? 19 : 18] = std::uint8_t(machine & 0xFF);
    return b;
}

std::string text(const Bytes& b)
{
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}

} // namespace

TEST(MachOInspector, ReadsThinAndUniversalHeaders)
{
    struct Case { const char* what; Bytes header; std::vector<Arch> expected; };
    Bytes truncatedFat = fat(0xCAFEBABE, {arm64});
    // Byte 7 is the low byte of the big-endian count.
    truncatedFat[7] = 3;   // claims three slices, only one is present
    Bytes cutELF = elf(62);
    // Twelve bytes keep the ELF magic but stop before e_machine, which gives unknown rather than
    // an empty result.
    cutELF.resize(12);
    // Fat counts up to 31 are read even when the entries run past the buffer, and the missing
    // slices add a single unknown. A count of 32 is taken as a Java class file and gives nothing,
    // as do fewer than eight bytes, scripts and the big-endian PowerPC thin header.
    const Case cases[] = {
        {.what = "thin 64-bit arm64", .header = thin(0xCFFAEDFE, arm64), .expected = {Arch::arm64}},
        {.what = "thin 64-bit x86_64", .header = thin(0xCFFAEDFE, x86_64), .expected = {Arch::x86_64}},
        {.what = "thin 32-bit i386", .header = thin(0xCEFAEDFE, 7), .expected = {Arch::i386}},
        {.what = "thin with unknown cpu", .header = thin(0xCFFAEDFE, 0x0200000C), .expected = {Arch::unknown}},
        {.what = "big-endian PowerPC thin",
         .header = {0xFE, 0xED, 0xFA, 0xCE, 0, 0, 0, 0x12, 0, 0, 0, 0},
         .expected = {}},
        {.what = "universal arm64 + x86_64",
         .header = fat(0xCAFEBABE, {arm64, x86_64}),
         .expected = {Arch::arm64, Arch::x86_64}},
        {.what = "universal x86_64 + arm64 keeps header order",
         .header = fat(0xCAFEBABE, {x86_64, arm64}),
         .expected = {Arch::x86_64, Arch::arm64}},
        {.what = "two arm64 slices listed once",
         .header = fat(0xCAFEBABE, {arm64, arm64, x86_64}),
         .expected = {Arch::arm64, Arch::x86_64}},
        {.what = "64-bit fat entries",
         .header = fat(0xCAFEBABF, {x86_64, arm64}),
         .expected = {Arch::x86_64, Arch::arm64}},
        {.what = "fat PowerPC entries", .header = fat(0xCAFEBABE, {18, 0x01000012}), .expected = {Arch::powerPC}},
        {.what = "fat count 0", .header = fat(0xCAFEBABE, {}, 0), .expected = {}},
        {.what = "fat count 32 (a Java class file)", .header = fat(0xCAFEBABE, {arm64}, 32), .expected = {}},
        {.what = "fat count 31 with slices beyond the bytes",
         .header = fat(0xCAFEBABE, {arm64}, 31),
         .expected = {Arch::arm64, Arch::unknown}},
        {.what = "later slices beyond the bytes", .header = truncatedFat, .expected = {Arch::arm64, Arch::unknown}},
        {.what = "seven bytes", .header = {0xCF, 0xFA, 0xED, 0xFE, 0x0C, 0, 0}, .expected = {}},
        {.what = "empty", .header = {}, .expected = {}},
        {.what = "shell script", .header = {'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'}, .expected = {}},
        {.what = "ELF x86-64", .header = elf(62), .expected = {Arch::x86_64}},
        {.what = "ELF AArch64", .header = elf(183), .expected = {Arch::arm64}},
        {.what = "ELF i386", .header = elf(3), .expected = {Arch::i386}},
        {.what = "ELF 64-bit PowerPC, big-endian", .header = elf(21, true), .expected = {Arch::powerPC}},
        {.what = "ELF RISC-V", .header = elf(243), .expected = {Arch::unknown}},
        {.what = "ELF cut before e_machine", .header = cutELF, .expected = {Arch::unknown}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MachOInspector::architectures(c.header), c.expected) << c.what;
}

TEST(MachOInspector, ReadsOnlyRegularFiles)
{
    TempDir dir;
    const auto universal = dir.write("Universal", text(fat(0xCAFEBABE, {arm64, x86_64})));
    EXPECT_EQ(MachOInspector::architectures(universal), (std::vector{Arch::arm64, Arch::x86_64}));

    // A header followed by a large body is read from its first bytes only.
    Bytes big = thin(0xCFFAEDFE, x86_64);
    // One mebibyte of filler follows the header, and the result must match the header alone.
    big.resize(1 << 20, 0xAB);
    EXPECT_EQ(MachOInspector::architectures(dir.write("Big", text(big))), std::vector{Arch::x86_64});

    EXPECT_TRUE(MachOInspector::architectures(dir.file("Missing")).empty());
    // Missing paths, folders and empty files all give an empty list, not an error.
    EXPECT_TRUE(MachOInspector::architectures(dir.makeFolder("Folder")).empty());
    EXPECT_TRUE(MachOInspector::architectures(dir.write("Empty", "")).empty());

    // Nobody writes to this pipe: reading it must not wait for a writer.
    const auto fifo = dir.file("Pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The call runs on another thread, so a blocked open cannot hang the test thread itself.
    auto pending = std::async(std::launch::async, [&] { return MachOInspector::architectures(fifo); });
    if (pending.wait_for(waitLimit) != std::future_status::ready) {
        ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));   // let the stuck reader go
        FAIL() << "reading a FIFO blocked";
    }
    EXPECT_TRUE(pending.get().empty());
}
