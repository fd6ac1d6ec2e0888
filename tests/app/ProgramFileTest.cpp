// The program file as the system's loader sees it: the libraries every
// start maps and binds.

#include <elf.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

template <class T>
T ReadAt(std::ifstream& In, uint64_t Offset)
{
    T Value {};
    In.seekg(static_cast<std::streamoff>(Offset));
    In.read(reinterpret_cast<char*>(&Value), sizeof Value);
    return Value;
}

/// The DT_NEEDED names of a 64-bit ELF file, in order; empty when the file
/// cannot be read as one.
std::vector<std::string> NeededLibraries(const char* File)
{
    std::ifstream In(File, std::ios::binary);
    const auto Header = ReadAt<Elf64_Ehdr>(In, 0);
    if (!In || std::memcmp(Header.e_ident, ELFMAG, SELFMAG) != 0 ||
        Header.e_ident[EI_CLASS] != ELFCLASS64)
        return {};
    const auto SectionAt = [&](uint64_t Index) {
        return ReadAt<Elf64_Shdr>(In, Header.e_shoff + Index * Header.e_shentsize);
    };
    for (uint64_t I = 0; I < Header.e_shnum; ++I) {
        const Elf64_Shdr Dynamic = SectionAt(I);
        if (Dynamic.sh_type != SHT_DYNAMIC)
            continue;
        const Elf64_Shdr Strings = SectionAt(Dynamic.sh_link);
        std::vector<std::string> Names;
        for (uint64_t At = 0; At + sizeof(Elf64_Dyn) <= Dynamic.sh_size; At += sizeof(Elf64_Dyn)) {
            const auto Entry = ReadAt<Elf64_Dyn>(In, Dynamic.sh_offset + At);
            if (Entry.d_tag == DT_NULL)
                break;
            if (Entry.d_tag != DT_NEEDED)
                continue;
            std::string Name;
            In.seekg(static_cast<std::streamoff>(Strings.sh_offset + Entry.d_un.d_val));
            std::getline(In, Name, '\0');
            Names.push_back(Name);
        }
        return Names;
    }
    return {};
}

}  // namespace

// Qt's print support is loaded when the program first prints, so a start
// does without it.
TEST(ProgramFile, StartNeedsNoPrintSupport)
{
    const std::vector<std::string> Needed = NeededLibraries(PRICETAGS_PROGRAM);
    // The reader works: the program needs Qt's widgets.
    EXPECT_THAT(Needed, testing::Contains("libQt6Widgets.so.6"));
    for (const std::string& Name : Needed)
        EXPECT_EQ(Name.find("PrintSupport"), std::string::npos) << Name;
}
