// The program file as the system's loader sees it: the libraries every
// start maps and binds. Qt's print support and the EMF record library are
// loaded on their first use, so a start does without them.

#include "platform/forms/Metafiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

/// The names an ELF file's dynamic section and dynamic symbol table hold.
struct DynamicNames {
    std::vector<std::string> Needed;
    std::vector<std::string> Symbols;
};

class ElfFile {
public:
    explicit ElfFile(const char* Path) : In(Path, std::ios::binary)
    {
        Read(0, &Header, sizeof Header);
        Valid = In && std::memcmp(Header.e_ident, ELFMAG, SELFMAG) == 0
            && Header.e_ident[EI_CLASS] == ELFCLASS64 && Header.e_shentsize == sizeof(Elf64_Shdr);
    }

    bool Valid = false;

    DynamicNames Names()
    {
        DynamicNames Result;
        const std::vector<Elf64_Shdr> All = Sections();
        for (const Elf64_Shdr& S : All) {
            if (S.sh_type == SHT_DYNAMIC)
                for (const Elf64_Dyn& D : Entries<Elf64_Dyn>(S))
                    if (D.d_tag == DT_NEEDED)
                        Result.Needed.push_back(Text(All.at(S.sh_link), D.d_un.d_val));
            if (S.sh_type == SHT_DYNSYM)
                for (const Elf64_Sym& Sym : Entries<Elf64_Sym>(S))
                    Result.Symbols.push_back(Text(All.at(S.sh_link), Sym.st_name));
        }
        return Result;
    }

private:
    void Read(uint64_t At, void* To, size_t Size)
    {
        In.seekg(static_cast<std::streamoff>(At));
        In.read(static_cast<char*>(To), static_cast<std::streamsize>(Size));
    }

    std::vector<Elf64_Shdr> Sections()
    {
        std::vector<Elf64_Shdr> Result(Header.e_shnum);
        Read(Header.e_shoff, Result.data(), Result.size() * sizeof(Elf64_Shdr));
        return Result;
    }

    template <typename Entry>
    std::vector<Entry> Entries(const Elf64_Shdr& S)
    {
        std::vector<Entry> Result(S.sh_size / sizeof(Entry));
        Read(S.sh_offset, Result.data(), Result.size() * sizeof(Entry));
        return Result;
    }

    /// The string at Offset of the string table Table.
    std::string Text(const Elf64_Shdr& Table, uint64_t Offset)
    {
        std::string Result;
        In.seekg(static_cast<std::streamoff>(Table.sh_offset + Offset));
        std::getline(In, Result, '\0');
        return Result;
    }

    std::ifstream In;
    Elf64_Ehdr Header {};
};

/// True when Name is one of the record library's functions: its record
/// builders and checks are named U_..., its helpers for the parts of
/// records ..._set.
bool RecordLibraryFunction(const std::string& Name)
{
    static const char* const Helpers[] = {"colorref3_set", "extlogpen_set", "logbrush_set",
        "logfont_set", "logpen_set", "rgndata_set", "rgndataheader_set", "xform_set"};
    return Name.starts_with("U_")
        || std::find(std::begin(Helpers), std::end(Helpers), Name) != std::end(Helpers);
}

bool RecordLibraryLoaded()
{
    void* Handle = dlopen("libuemf.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (Handle)
        dlclose(Handle);
    return Handle != nullptr;
}

}  // namespace

TEST(ProgramFile, StartNeedsNeitherPrintSupportNorTheRecordLibrary)
{
    ElfFile Program(PRICETAGS_PROGRAM);
    ASSERT_TRUE(Program.Valid) << PRICETAGS_PROGRAM;
    const DynamicNames Names = Program.Names();
    // The reader finds what the program does need.
    EXPECT_THAT(Names.Needed, ::testing::Contains("libQt6Widgets.so.6"));
    EXPECT_THAT(Names.Symbols, ::testing::Contains("malloc"));
    for (const std::string& Library : Names.Needed) {
        EXPECT_EQ(Library.find("PrintSupport"), std::string::npos) << Library;
        EXPECT_FALSE(Library.starts_with("libuemf")) << Library;
    }
    // Imported, a record library function would be bound at the start;
    // exported, it would take the library's calls of its own functions.
    for (const std::string& Symbol : Names.Symbols)
        EXPECT_FALSE(RecordLibraryFunction(Symbol)) << Symbol;
}

TEST(ProgramFile, FirstRecordingLoadsTheRecordLibrary)
{
    if (RecordLibraryLoaded())
        GTEST_SKIP() << "an earlier test of this run recorded a metafile";
    TMetafile Picture;
    Picture.SetWidth(40);
    Picture.SetHeight(30);
    {
        TMetafileCanvas Canvas(&Picture, nullptr);
        EXPECT_TRUE(RecordLibraryLoaded());
        Canvas.Rectangle(2, 2, 20, 10);
    }
    ASSERT_FALSE(Picture.Empty());
    EXPECT_GT(CheckEnhMetaFileBits(Picture.Data().data(), Picture.Data().size()), 0u);
}
