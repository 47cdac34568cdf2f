// repgen: writes a repertory's tables in zultool's text form.
//   repgen sample OUTLINE REMED.txt AUTHOR.txt OUTDIR [PAIRED-OUTLINE]
// (with PAIRED-OUTLINE, the 'S' repertory of a pair, OUTLINE is its 'C'
// side and its "= rel" lines make the relation table extrspt.txt)
//   repgen synth [--symptoms N] [--remedy-entries N] [--log-records N] [--seed N] [--notes N]
//                [--run N] [--links N] [--relations N] [--patients N] OUTDIR
//   repgen cases [--cases N] [--entries N] [--seed N] OUTDIR
// (cases1.txt and cases2.txt, the two tables of a cases file; 1,000 cases
// and 20,000 entries unless told)
//   repgen at REMED.txt AUTHOR.txt OLD-OUTLINE NEW-OUTLINE MAPPING OUT1.txt OUT2.txt
// (the At tables of an upgrade step, first and second language; MAPPING
// as ParseAtMapping reads it)
#include <charconv>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "repgen.h"
#include "zul.h"

namespace {

const char kUsage[] =
    "usage: repgen sample OUTLINE REMED.txt AUTHOR.txt OUTDIR [PAIRED-OUTLINE]\n"
    "       repgen synth [--symptoms N] [--remedy-entries N] [--log-records N] [--seed N] [--notes N]\n"
    "                    [--run N] [--links N] [--relations N] [--patients N] OUTDIR\n"
    "       repgen cases [--cases N] [--entries N] [--seed N] OUTDIR\n"
    "       repgen at REMED.txt AUTHOR.txt OLD-OUTLINE NEW-OUTLINE MAPPING OUT1.txt OUT2.txt\n";

// Prints its own message with the file's name, so callers just return the exit code. The file is
// read in binary, and ParseOutline removes the carriage returns itself.
bool LoadOutline(const char* path, const std::map<std::string, uint16_t>& remedies,
                 const std::map<std::string, uint16_t>& authors, GenRepertory& rep) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "repgen: " << path << ": cannot be read\n";
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::string error;
  if (!ParseOutline(text.str(), remedies, authors, rep, error)) {
    std::cerr << "repgen: " << path << ": " << error << "\n";
    return false;
  }
  return true;
}

int Sample(int argc, char** argv) {
  std::map<std::string, uint16_t> remedies, authors;
  std::string error;
  if (!ReadAbbreviations(argv[3], remedies, error) || !ReadAbbreviations(argv[4], authors, error)) {
    std::cerr << "repgen: " << error << "\n";
    return 1;
  }
  GenRepertory rep, paired;
  if (!LoadOutline(argv[2], remedies, authors, rep)) return 1;
  if (argc == 7 && !LoadOutline(argv[6], remedies, authors, paired)) return 1;
  // The paired outline is passed on only when it was given and loaded; a null pointer stands for a
  // repertory without a pair. Both outlines are parsed before a table is written, so a faulty pair
  // leaves no output behind.
  if (!WriteRepertoryTables(rep, argv[5], error, argc == 7 ? &paired : nullptr)) {
    std::cerr << "repgen: " << error << "\n";
    return 1;
  }
  return 0;
}

int Synth(int argc, char** argv) {
  SynthOptions o;
  // Takes options in pairs and stops before the last argument, the output directory. For "repgen
  // synth --seed 5 out" argc is 5: the pair at 2 and 3 is read, then i is 4 and the loop ends.
  // This needs the odd argc that main checks.
  for (int i = 2; i + 1 < argc; i += 2) {
    uint64_t v = 0;
    const char* s = argv[i + 1];
    const auto [p, ec] = std::from_chars(s, s + std::strlen(s), v);
    // A remaining character after the number makes the argument invalid, as do an empty text, a
    // minus sign and a value beyond 64 bits.
    if (ec != std::errc{} || *p) {
      std::cerr << kUsage;
      return 2;
    }
    const std::string opt = argv[i];
    // The range is part of each test, so a known option with a value out of range falls through to
    // the usage text like an unknown one. The limits also ensure that the casts to 32 bits lose
    // nothing.
    if (opt == "--symptoms" && v >= 1 && v <= 0xFFFFFFFFu) o.Symptoms = static_cast<uint32_t>(v);
    else if (opt == "--remedy-entries") o.RemedyEntries = v;
    else if (opt == "--log-records" && v <= 0x7FFFFFFF) o.LogRecords = static_cast<uint32_t>(v);
    else if (opt == "--seed" && v <= 0xFFFFFFFFu) o.Seed = static_cast<uint32_t>(v);
    else if (opt == "--notes" && v <= 0xFFFFFFFFu) o.Notes = static_cast<uint32_t>(v);
    else if (opt == "--run" && v >= 1 && v <= 65536) o.Run = static_cast<uint32_t>(v);
    else if (opt == "--links" && v <= 0xFFFFFFFFu) o.Links = static_cast<uint32_t>(v);
    else if (opt == "--relations" && v <= 0xFFFFFFFFu) o.Relations = static_cast<uint32_t>(v);
    else if (opt == "--patients" && v <= 0x3FFFFFFFu) o.Patients = static_cast<uint32_t>(v);
    else {
      std::cerr << kUsage;
      return 2;
    }
  }
  std::string error;
  if (!WriteSynthetic(o, argv[argc - 1], error)) {
    std::cerr << "repgen: " << error << "\n";
    return 1;
  }
  return 0;
}

// Walks its options as Synth does and likewise relies on an odd argc.
int Cases(int argc, char** argv) {
  CasesOptions o;
  for (int i = 2; i + 1 < argc; i += 2) {
    uint64_t v = 0;
    const char* s = argv[i + 1];
    const auto [p, ec] = std::from_chars(s, s + std::strlen(s), v);
    const std::string opt = argv[i];
    if (ec != std::errc{} || *p) {
      std::cerr << kUsage;
      return 2;
    }
    // The same limits as in WriteSyntheticCases, checked here so that a wrong number gives the
    // usage text and exit code 2 instead of 1.
    if (opt == "--cases" && v >= 1 && v <= 65535) o.Cases = static_cast<uint32_t>(v);
    else if (opt == "--entries") o.Entries = v;
    else if (opt == "--seed" && v <= 0xFFFFFFFFu) o.Seed = static_cast<uint32_t>(v);
    else {
      std::cerr << kUsage;
      return 2;
    }
  }
  std::string error;
  if (!WriteSyntheticCases(o, argv[argc - 1], error)) {
    std::cerr << "repgen: " << error << "\n";
    return 1;
  }
  return 0;
}

// Takes no argc because main calls it only with exactly nine arguments.
int At(char** argv) {
  std::map<std::string, uint16_t> remedies, authors;
  std::string error;
  if (!ReadAbbreviations(argv[2], remedies, error) || !ReadAbbreviations(argv[3], authors, error)) {
    std::cerr << "repgen: " << error << "\n";
    return 1;
  }
  GenRepertory oldRep, newRep;
  if (!LoadOutline(argv[4], remedies, authors, oldRep) || !LoadOutline(argv[5], remedies, authors, newRep)) return 1;
  std::ifstream in(argv[6], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  AtMapping mapping;
  // If the file could not be opened, the parser is not called and error is still empty, so the
  // message is chosen by the state of the stream. An empty mapping file is valid, and each old
  // path must then exist unchanged in the new edition.
  if (!in || !ParseAtMapping(text.str(), mapping, error)) {
    std::cerr << "repgen: " << argv[6] << ": " << (in ? error : "cannot be read") << "\n";
    return 1;
  }
  // Opening empties existing files before the tables are made, so a failure in WriteAtTables
  // leaves them empty or partly written. A file that cannot be opened is noticed only after the
  // close below.
  std::ofstream first(argv[7], std::ios::binary), second(argv[8], std::ios::binary);
  if (!WriteAtTables(oldRep, newRep, mapping, first, second, error)) {
    std::cerr << "repgen: " << error << "\n";
    return 1;
  }
  // The last buffered lines are written on close, so the streams are tested after it and not
  // before.
  first.close();
  second.close();
  if (!first || !second) {
    std::cerr << "repgen: the At tables cannot be written\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  DbInitialize(0, 0, 0, "repgen", nullptr, 0);
  // The argument count is tested before argv[1] is read, which keeps strcmp from a null pointer
  // when no command is given.
  if ((argc == 6 || argc == 7) && std::strcmp(argv[1], "sample") == 0) return Sample(argc, argv);
  // Program, command and directory make three arguments and options add two each, so a valid count
  // is odd. An even one means an option without its value or a missing directory.
  if (argc >= 3 && argc % 2 == 1 && std::strcmp(argv[1], "synth") == 0) return Synth(argc, argv);
  if (argc >= 3 && argc % 2 == 1 && std::strcmp(argv[1], "cases") == 0) return Cases(argc, argv);
  if (argc == 9 && std::strcmp(argv[1], "at") == 0) return At(argv);
  std::cerr << kUsage;
  // Exit code 2 stands for a wrong command line, 1 for a failure while working, 0 for success.
  return 2;
}
