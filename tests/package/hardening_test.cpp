// Every program `cmake --install` puts in place (./run install, the
// package), read for the hardening each build gives it: started by the
// dynamic loader with the shared C library, position-independent, its
// relocations bound at the start and read-only after it (BIND_NOW,
// GNU_RELRO), with the stack protector and the C library's checked calls.
// The ELF structures are read here, from <elf.h>.
#include <elf.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "scratch_directory.h"
#include "tool_run.h"

namespace fs = std::filesystem;

namespace {

// Installs the build into a scratch prefix and checks the ELF headers, dynamic section and dynamic
// symbols of whatever lands in its bin directory. The test hands each path to ReadElf, which loads
// the file and picks the 32-bit or 64-bit instance of Read. Read gathers the facts in one of these
// structs, fetching structures through At and names through StringAt, so offsets taken from the
// file are checked against its size first. A failed read returns a fresh struct with only Error
// set, so Error must be looked at before the other fields.
struct ElfFacts {
  std::string Error;  // empty when the file was read
  uint16_t Type = ET_NONE;
  bool Interpreter = false, Relro = false, BindNow = false;
  std::set<std::string> Needed;   // DT_NEEDED
  std::set<std::string> Imports;  // undefined dynamic symbols
};

// The T at offset of image, false when it does not lie wholly inside.
template <typename T>
bool At(const std::string& image, uint64_t offset, T& out) {
  // Subtracting after the first test keeps a huge offset from wrapping round, as offset +
  // sizeof(T) could. With an image of 100 bytes, offset 90 and a T of 16, the 10 bytes left are
  // too few.
  if (offset > image.size() || image.size() - offset < sizeof(T)) return false;
  // Copied rather than cast, since the offset may not be aligned for T.
  std::memcpy(&out, image.data() + offset, sizeof(T));
  return true;
}

std::string StringAt(const std::string& image, uint64_t table, uint64_t tableSize, uint64_t index) {
  // The whole table must lie in the image, not just the string; otherwise the name comes back
  // empty.
  if (index >= tableSize || table > image.size() || image.size() - table < tableSize) return {};
  const char* start = image.data() + table + index;
  // A string with no terminator stops at the table's end: index 15 in a table of 20 reads at most
  // 5 bytes.
  return std::string(start, strnlen(start, tableSize - index));
}

template <typename Ehdr, typename Phdr, typename Shdr, typename Dyn, typename Sym>
ElfFacts Read(const std::string& image) {
  ElfFacts facts;
  Ehdr header;
  if (!At(image, 0, header)) return {.Error = "no ELF header"};
  facts.Type = header.e_type;
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    Phdr segment;
    if (!At(image, header.e_phoff + uint64_t{i} * header.e_phentsize, segment)) return {.Error = "program headers"};
    if (segment.p_type == PT_INTERP) facts.Interpreter = true;
    if (segment.p_type == PT_GNU_RELRO) facts.Relro = true;
  }
  // The dynamic section and the dynamic symbols, each with the string
  // table its sh_link names.
  for (unsigned i = 0; i < header.e_shnum; ++i) {
    Shdr section, strings;
    if (!At(image, header.e_shoff + uint64_t{i} * header.e_shentsize, section)) return {.Error = "section headers"};
    if (section.sh_type != SHT_DYNAMIC && section.sh_type != SHT_DYNSYM) continue;
    if (!At(image, header.e_shoff + uint64_t{section.sh_link} * header.e_shentsize, strings))
      return {.Error = "string table"};
    const auto name = [&](uint64_t index) { return StringAt(image, strings.sh_offset, strings.sh_size, index); };
    if (section.sh_type == SHT_DYNAMIC) {
      // Only whole entries are read: with 16-byte entries, a section of 40 bytes gives those at 0
      // and 16.
      for (uint64_t at = 0; at + sizeof(Dyn) <= section.sh_size; at += sizeof(Dyn)) {
        Dyn entry;
        if (!At(image, section.sh_offset + at, entry)) return {.Error = "dynamic section"};
        // DT_NULL ends the array, even when the section has room for more entries.
        if (entry.d_tag == DT_NULL) break;
        if (entry.d_tag == DT_NEEDED) facts.Needed.insert(name(entry.d_un.d_val));
        // Immediate binding can be stated by a tag of its own or by a bit in either flags word;
        // any one is enough.
        if (entry.d_tag == DT_BIND_NOW) facts.BindNow = true;
        if (entry.d_tag == DT_FLAGS && (entry.d_un.d_val & DF_BIND_NOW)) facts.BindNow = true;
        if (entry.d_tag == DT_FLAGS_1 && (entry.d_un.d_val & DF_1_NOW)) facts.BindNow = true;
      }
    } else {
      // Starts at the second symbol, because index 0 is the reserved undefined one and would add
      // an empty name to Imports.
      for (uint64_t at = sizeof(Sym); at + sizeof(Sym) <= section.sh_size; at += sizeof(Sym)) {
        Sym symbol;
        if (!At(image, section.sh_offset + at, symbol)) return {.Error = "dynamic symbols"};
        if (symbol.st_shndx == SHN_UNDEF) facts.Imports.insert(name(symbol.st_name));
      }
    }
  }
  return facts;
}

ElfFacts ReadElf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The size test comes first so that the class byte read below is inside the image.
  if (image.size() < EI_NIDENT || image.compare(0, SELFMAG, ELFMAG) != 0) return {.Error = "not an ELF file"};
  if (image[EI_CLASS] == ELFCLASS64) return Read<Elf64_Ehdr, Elf64_Phdr, Elf64_Shdr, Elf64_Dyn, Elf64_Sym>(image);
  if (image[EI_CLASS] == ELFCLASS32) return Read<Elf32_Ehdr, Elf32_Phdr, Elf32_Shdr, Elf32_Dyn, Elf32_Sym>(image);
  return {.Error = "an ELF class of neither 32 nor 64 bits"};
}

TEST(Hardening, EveryInstalledProgramIsAHardenedPieOnTheSharedCLibrary) {
  ScratchDirectory prefix;
  const std::string buildDir = fs::path(HX_BIN_DIR).parent_path().string();
  const ToolResult installed = RunTool({"cmake", {"--install", buildDir, "--prefix", prefix.Path().string()}});
  ASSERT_EQ(installed.ExitCode, 0) << installed.Out << installed.Err;

  std::set<std::string> programs;
  for (const fs::directory_entry& entry : fs::directory_iterator(prefix.Path() / "bin"))
    programs.insert(entry.path().filename().string());
  for (const char* program : {"Heraldix", "HxSetup", "HxYester", "HxWatch", "HxQuotes", "HxBirthdays", "HxDropFile", "HxNews"})
    EXPECT_TRUE(programs.contains(program)) << program;

  // The set holds whatever was installed, so a program missing from the list above is checked as
  // well.
  for (const std::string& program : programs) {
    SCOPED_TRACE(program);
    const ElfFacts elf = ReadElf(prefix.Path() / "bin" / program);
    // An unreadable file ends the whole test here, while the expectations below let the remaining
    // checks and programs run.
    ASSERT_EQ(elf.Error, "");
    EXPECT_EQ(elf.Type, ET_DYN) << "not position-independent";
    // Shared libraries are ET_DYN too; the interpreter segment is what marks a program started by
    // the loader.
    EXPECT_TRUE(elf.Interpreter) << "not started by the dynamic loader";
    EXPECT_TRUE(elf.Needed.contains("libc.so.6")) << "the C library is not shared";
    EXPECT_TRUE(elf.Relro) << "no GNU_RELRO segment";
    EXPECT_TRUE(elf.BindNow) << "no BIND_NOW";
    EXPECT_TRUE(elf.Imports.contains("__stack_chk_fail")) << "no stack protector";
    bool fortified = false;
    // One import of the form __memcpy_chk is enough.
    for (const std::string& name : elf.Imports)
      fortified |= name != "__stack_chk_fail" && name.starts_with("__") && name.ends_with("_chk");
    EXPECT_TRUE(fortified) << "no checked C library call (_FORTIFY_SOURCE)";
  }
}

}  // namespace
