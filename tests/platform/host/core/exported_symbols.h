// The symbols a shared library exports, read from its dynamic symbol table, so tests can
// check that a deliverable exports its entry points and nothing that belongs elsewhere.
#pragma once

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace simhost::testing {

// Names of the defined global and weak symbols of the 64-bit ELF file at path; empty
// with the reason in error when the file cannot be read as one.
inline std::vector<std::string> ExportedSymbols(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto fits = [&](std::size_t offset, std::size_t size) { return offset <= file.size() && size <= file.size() - offset; };
  Elf64_Ehdr header{};
  if (!fits(0, sizeof header)) {
    error = path + ": not an ELF file";
    return {};
  }
  std::memcpy(&header, file.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_shentsize != sizeof(Elf64_Shdr) || !fits(header.e_shoff, std::size_t{header.e_shnum} * sizeof(Elf64_Shdr))) {
    error = path + ": not a 64-bit ELF file";
    return {};
  }
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  std::memcpy(sections.data(), file.data() + header.e_shoff, sections.size() * sizeof(Elf64_Shdr));
  std::vector<std::string> names;
  for (const Elf64_Shdr& s : sections) {
    if (s.sh_type != SHT_DYNSYM || s.sh_link >= sections.size()) continue;
    const Elf64_Shdr& strings = sections[s.sh_link];
    if (!fits(s.sh_offset, s.sh_size) || !fits(strings.sh_offset, strings.sh_size)) break;
    for (std::size_t at = 0; at + sizeof(Elf64_Sym) <= s.sh_size; at += sizeof(Elf64_Sym)) {
      Elf64_Sym sym{};
      std::memcpy(&sym, file.data() + s.sh_offset + at, sizeof sym);
      const int binding = ELF64_ST_BIND(sym.st_info);
      if (sym.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK)) continue;
      if (ELF64_ST_VISIBILITY(sym.st_other) != STV_DEFAULT || sym.st_name >= strings.sh_size) continue;
      const char* name = file.data() + strings.sh_offset + sym.st_name;
      names.emplace_back(name, strnlen(name, strings.sh_size - sym.st_name));
    }
  }
  if (names.empty()) error = path + ": no exported symbols";
  return names;
}

}  // namespace simhost::testing
