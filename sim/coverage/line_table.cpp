/*
 * Turns the line rows of an ELF image into address ranges. Loading first copies each unit's rows
 * out of libdw into plain values, along with the bounds of the executable sections, and then
 * releases libdw's data. The rows of all units are sorted together by address, because a row says
 * only where its code begins and its end has to come from the row after it. Rows refer to their
 * file by an index into the table's file list.
 */
#include "coverage/line_table.h"

#include <dwarf.h>
#include <elfutils/libdw.h>
#include <fcntl.h>
#include <gelf.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <utility>

namespace sim::coverage {

namespace {

struct Row {
  Dwarf_Addr address = 0;
  bool endsSequence = false;
  std::size_t file = 0;
  unsigned line = 0;
  std::size_t order = 0;  // in the table as libdw gives it
};

// The rows of every compilation unit, their files named by absolute paths.
std::vector<Row> readRows(Dwarf* dwarf, std::vector<std::string>& files) {
  std::map<std::string, std::size_t> fileIndex;
  std::vector<Row> rows;
  Dwarf_CU* unit = nullptr;
  Dwarf_CU* next = nullptr;
  Dwarf_Half version = 0;
  std::uint8_t type = 0;
  Dwarf_Die die;
  while (dwarf_get_units(dwarf, unit, &next, &version, &type, &die, nullptr) == 0) {
    // Advanced before anything can skip the unit, otherwise the `continue` below would ask for the
    // same unit again and never end.
    unit = next;
    Dwarf_Lines* lines = nullptr;
    std::size_t count = 0;
    if (dwarf_getsrclines(&die, &lines, &count) != 0)
      continue;
    Dwarf_Attribute attribute;
    const char* directory = dwarf_formstring(dwarf_attr(&die, DW_AT_comp_dir, &attribute));
    for (std::size_t i = 0; i < count; ++i) {
      Dwarf_Line* line = dwarf_onesrcline(lines, i);
      Row row;
      int number = 0;
      const char* source = dwarf_linesrc(line, nullptr, nullptr);
      if (source == nullptr || dwarf_lineaddr(line, &row.address) != 0 ||
          dwarf_lineno(line, &number) != 0 || dwarf_lineendsequence(line, &row.endsSequence) != 0)
        continue;
      std::filesystem::path path(source);
      // Only a relative name gets the directory: "../src/a.c" in "/b/out" becomes "/b/src/a.c"
      // once normalised, so that different spellings of one path share an entry.
      if (path.is_relative() && directory != nullptr)
        path = std::filesystem::path(directory) / path;
      const std::string name = path.lexically_normal().string();
      // The size is the index a new name is about to get; for a name already known it is ignored
      // and the old index stands.
      const auto [known, added] = fileIndex.try_emplace(name, files.size());
      if (added)
        files.push_back(name);
      row.file = known->second;
      row.line = static_cast<unsigned>(std::max(number, 0));
      // Counts on across units; std::sort is not stable, so this number is what keeps rows of
      // equal address in reading order.
      row.order = rows.size();
      rows.push_back(row);
    }
  }
  return rows;
}

// The address ranges of the image's executable sections.
std::vector<std::pair<Dwarf_Addr, Dwarf_Addr>> executableSections(Elf* elf) {
  std::vector<std::pair<Dwarf_Addr, Dwarf_Addr>> sections;
  for (Elf_Scn* section = elf_nextscn(elf, nullptr); section != nullptr;
       section = elf_nextscn(elf, section)) {
    GElf_Shdr header;
    if (gelf_getshdr(section, &header) != nullptr && (header.sh_flags & SHF_ALLOC) != 0 &&
        (header.sh_flags & SHF_EXECINSTR) != 0)
      sections.emplace_back(header.sh_addr, header.sh_addr + header.sh_size);
  }
  return sections;
}

}  // namespace

LineTable LineTable::load(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    throw std::runtime_error(path + ": cannot be read");
  Dwarf* dwarf = dwarf_begin(fd, DWARF_C_READ);
  LineTable table;
  std::vector<Row> rows;
  std::vector<std::pair<Dwarf_Addr, Dwarf_Addr>> code;
  if (dwarf != nullptr) {
    rows = readRows(dwarf, table.files_);
    // The ELF handle belongs to `dwarf`, so the sections are read before dwarf_end.
    code = executableSections(dwarf_getelf(dwarf));
    dwarf_end(dwarf);
  }
  close(fd);
  // A file that libdw could not open also ends here, with the descriptor already closed.
  if (rows.empty())
    throw std::runtime_error(path + " has no DWARF line table (it was built without -g)");

  // Each row's code reaches up to the next address any row names; where rows share an address,
  // an end of sequence comes first, so that the next sequence's row there gets the code.
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (a.address != b.address)
      return a.address < b.address;
    if (a.endsSequence != b.endsSequence)
      return a.endsSequence;
    return a.order < b.order;
  });
  const auto executable = [&](Dwarf_Addr address) {
    // The bound on the address keeps the narrowing of `start` below from losing bits.
    return address <= UINT32_MAX && std::any_of(code.begin(), code.end(), [&](const auto& s) {
             return address >= s.first && address < s.second;
           });
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    if (row.endsSequence || !executable(row.address))
      continue;
    // Rows at 0x100, 0x100 and 0x104 give [0x100, 0x101) and then [0x100, 0x104). The next row
    // bounds the code even if it ends a sequence and gets no range itself.
    Dwarf_Addr end = row.address + 1;
    if (i + 1 < rows.size() && rows[i + 1].address > row.address)
      end = rows[i + 1].address;
    table.ranges_.push_back(LineRange{static_cast<std::uint32_t>(row.address),
                                      static_cast<std::uint32_t>(end), row.file, row.line});
  }
  return table;
}

}  // namespace sim::coverage
