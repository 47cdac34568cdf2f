// Large synthetic repertories and logs for the benchmarks: the same
// tables as the sample, from a seeded generator, so runs compare.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "repgen.h"
#include "own_records.h"
#include "rlog_records.h"
#include "table.h"

namespace {

// Remedy numbers run from 1 to this count in the symptoms, the log and the patient file alike. It
// also caps the length of a symptom's remedy list, because a symptom does not hold the same remedy
// twice.
constexpr unsigned kRemedies = 1200;
constexpr unsigned kAuthors = 40;

// Invented syllables; words are two or three of them.
const char* const kSyllables[] = {"ka", "lo", "ven", "mar", "ti", "rus", "bel", "do", "fen", "gra",
                                  "hu", "ix", "jor", "ne", "pa", "qua", "sil", "ta", "ur", "wen"};

// The number is read as base-20 digits, lowest first: 25 gives digits 5 and 1, so "ruslo", and the
// second-language form adds "en". From 400 on there is a third syllable, so 400 is "kakalo".
// Spellings repeat from 8400, which gives "kakalo" again.
std::string MakeWord(unsigned n, bool second) {
  std::string w;
  const unsigned k = std::size(kSyllables);
  w += kSyllables[n % k];
  w += kSyllables[(n / k) % k];
  if (n >= k * k) w += kSyllables[(n / (k * k)) % k];
  if (second) w += "en";
  return w;
}

std::string RemedyAbbrev(unsigned n) { return "Syn" + std::to_string(n) + "."; }

// Notes of random symptoms, of the symptom itself or of one entry of its
// remedy list, in the note table's text form.
bool WriteSyntheticNotes(const SynthOptions& o, GenRepertory& rep, unsigned vocabulary, const std::string& dir,
                         std::string& error) {
  // A generator of its own, seeded apart from the main one, so asking for more or fewer notes
  // leaves the symptoms, log and patients unchanged.
  std::mt19937 rng(o.Seed ^ 0x4E4F5445u);
  auto pick = [&rng](unsigned lo, unsigned hi) { return std::uniform_int_distribution<unsigned>(lo, hi)(rng); };
  const std::string separator = "\n-----------------\n";
  rep.Notes.reserve(o.Notes);
  for (uint32_t i = 0; i < o.Notes; ++i) {
    const GenSymptom& s = rep.Symptoms[pick(0, static_cast<unsigned>(rep.Symptoms.size() - 1))];
    GenNote n;
    n.Number = s.Number;
    n.Position = s.Position;
    // Half the notes on a symptom with remedies go to one of its entries; the others keep the
    // defaults for remedy, degree and author. With an empty list the second test is skipped and no
    // number is drawn.
    if (!s.Remeds.empty() && pick(0, 1) == 1) {
      const SymptomRemed& e = s.Remeds[pick(0, static_cast<unsigned>(s.Remeds.size() - 1))];
      n.Remedy = e.RemedyNumber;
      n.Degree = e.Degree;
      // The top bit of the author number is masked off, as in the author abbreviations of the log.
      n.Author = static_cast<uint16_t>(e.AuthorNumber & 0x7FFF);
    }
    // Kept in a variable because Text2 below must be the second-language form of the word used in
    // the first section.
    const unsigned word = pick(0, vocabulary - 1);
    const std::string section = "Seen in practice, case " + std::to_string(i + 1) + ": " + MakeWord(word, false);
    // Out of eight equally likely draws, two give a note with the same section twice, one gives
    // two differing sections and five give a single section.
    switch (pick(0, 7)) {
      case 0:
      case 1:
        n.Text1 = section + separator + section;
        break;
      case 2:
        n.Text1 = section + separator + "Confirmed, " + MakeWord(pick(0, vocabulary - 1), false);
        break;
      default:
        n.Text1 = section;
    }
    if (pick(0, 3) == 0) n.Text2 = MakeWord(word, true);
    rep.Notes.push_back(std::move(n));
  }
  std::ofstream f(dir + "/note.txt", std::ios::binary);
  if (!f) {
    error = dir + "/note.txt: cannot be written";
    return false;
  }
  WriteNotes(rep, f);
  return static_cast<bool>(f);
}

// Every so many symptoms one picture link, at evenly spread numbers.
bool WriteSyntheticLinks(const SynthOptions& o, GenRepertory& rep, const std::string& dir, std::string& error) {
  const uint32_t links = std::min<uint32_t>(o.Links, static_cast<uint32_t>(rep.Symptoms.size()));
  // Dividing by the capped count keeps the step at 1 or more and the last index in range: 1000
  // symptoms and 300 links give step 3 and a last index of 897. Zero links would divide by zero,
  // hence the special case.
  const uint64_t step = links == 0 ? 1 : rep.Symptoms.size() / links;
  for (uint32_t i = 0; i < links; ++i) {
    const GenSymptom& s = rep.Symptoms[i * step];
    rep.Links.push_back(
        GenLink{s.Number, 3, "Synthetic picture " + std::to_string(i + 1), "syn" + std::to_string(i + 1) + ".bmp"});
  }
  std::ofstream f(dir + "/link.txt", std::ios::binary);
  if (!f) {
    error = dir + "/link.txt: cannot be written";
    return false;
  }
  WriteLinks(rep, f);
  return static_cast<bool>(f);
}

// Relations between two random symptoms of the repertory itself, by the
// first-language path of the related one (the first symptom of a path
// that several share).
bool WriteSyntheticRelations(const SynthOptions& o, GenRepertory& rep, const std::string& dir, std::string& error) {
  std::mt19937 rng(o.Seed ^ 0x52454C53u);
  const auto last = static_cast<unsigned>(rep.Symptoms.size() - 1);
  auto pick = [&rng, last] { return std::uniform_int_distribution<unsigned>(0, last)(rng); };
  // A single symptom makes last 0 and skips the loop, since it has no other symptom to relate to.
  for (uint32_t i = 0; i < o.Relations && last > 0; ++i) {
    // Separate declarators are evaluated in order, so a gets the first draw and b the second with
    // any compiler.
    const unsigned a = pick(), b = pick();
    // A draw that hits the same symptom twice is dropped, not repeated, so the table may hold
    // fewer relations than asked for.
    if (a == b) continue;
    rep.Symptoms[a].Related.push_back(DisplayPath(rep.Symptoms, b, 1));
  }
  std::ofstream f(dir + "/extrspt.txt", std::ios::binary);
  if (!f) {
    error = dir + "/extrspt.txt: cannot be written";
    return false;
  }
  // The repertory is paired with itself. The paths stored above came from the same DisplayPath
  // call that builds the lookup, so they are found again.
  return WriteRelations(rep, rep, f, error) && static_cast<bool>(f);
}

// The patient file: its four tables in our own layout's text form.
bool WriteSyntheticPatients(const SynthOptions& o, unsigned vocabulary, const std::string& dir, std::string& error) {
  std::mt19937 rng(o.Seed ^ 0x50415449u);
  auto pick = [&rng](unsigned lo, unsigned hi) { return std::uniform_int_distribution<unsigned>(lo, hi)(rng); };
  constexpr unsigned kConsultations = 3;
  std::ofstream files[4];
  const char* names[4] = {"patient", "consultation", "diag", "prem"};
  for (int t = 0; t < 4; ++t) {
    files[t].open(dir + "/" + names[t] + ".txt", std::ios::binary);
    if (!files[t]) {
      error = dir + "/" + names[t] + ".txt: cannot be written";
      return false;
    }
  }
  OwnRecord r;
  std::string line;
  // One record serves all four tables. It is cleared first so nothing of the previous row remains,
  // and snprintf cuts a text that is too long and still ends it with a zero.
  auto put = [&](std::ofstream& f, uint32_t id, uint32_t owner, const std::string& text) {
    ZulClearOwn(&r);
    r.Id = id;
    r.Owner = owner;
    std::snprintf(r.Text, sizeof r.Text, "%s", text.c_str());
    ZulOwnToLine(r, line);
    f << line << '\n';
  };
  for (uint32_t p = 1; p <= o.Patients; ++p) {
    put(files[0], p, 0, "Patient " + MakeWord(pick(0, vocabulary - 1), false) + " " + std::to_string(p));
    for (unsigned c = 0; c < kConsultations; ++c) {
      // Consultations are numbered through all patients: patient 1 has 1 to 3, patient 2 has 4 to
      // 6. The number must be unique because diagnoses and prescriptions refer to it.
      const uint32_t consultation = (p - 1) * kConsultations + c + 1;
      put(files[1], consultation, p, "Consultation " + std::to_string(c + 1) + ": " + MakeWord(pick(0, vocabulary - 1), false));
      // A consultation has one diagnosis and one prescription, so its number serves as both their
      // own id and their owner.
      put(files[2], consultation, consultation, "Diagnosis " + MakeWord(pick(0, vocabulary - 1), false));
      put(files[3], consultation, consultation, RemedyAbbrev(pick(1, kRemedies)) + " " + std::to_string(pick(1, 4) * 6) + "C");
    }
  }
  // A stream keeps its failed state, so one check after all the writes is enough to notice an
  // earlier failure.
  for (const std::ofstream& f : files) {
    if (!f) {
      error = dir + ": the patient file cannot be written";
      return false;
    }
  }
  return true;
}

}  // namespace

// Builds the whole repertory in memory, then writes the tables, then the log, then the optional
// parts. Symptoms and log share one generator, so an added, removed or moved draw changes
// everything drawn after it and makes benchmark runs incomparable. Returns false at the first
// failure; files written before it stay.
bool WriteSynthetic(const SynthOptions& o, const std::string& dir, std::string& error) {
  std::mt19937 rng(o.Seed);
  // Both bounds are included. The standard fixes the output of mt19937 but not that of
  // uniform_int_distribution, so equal seeds give equal files only with the same standard library.
  auto pick = [&rng](unsigned lo, unsigned hi) { return std::uniform_int_distribution<unsigned>(lo, hi)(rng); };
  // The vocabulary grows with the repertory so no word chain passes the
  // 256 records of its continuation number.
  const unsigned vocabulary = std::max(200u, o.Symptoms / 100);
  // One chapter per 2000 symptoms: 10,000 give 5, fewer than 4000 give 1, and from 120,000 on it
  // stays at 60.
  const unsigned chapters = std::clamp(o.Symptoms / 2000, 1u, 60u);

  GenRepertory rep;
  rep.Symptoms.reserve(o.Symptoms);
  std::vector<size_t> parentOf;  // index of each symptom's parent; npos for a chapter
  parentOf.reserve(o.Symptoms);
  // Indexes of the symptoms on the current outline path, the chapter first and the latest symptom
  // last.
  std::vector<size_t> open;
  unsigned chapter = 0;
  uint64_t entriesLeft = o.RemedyEntries;
  for (uint32_t i = 0; i < o.Symptoms; ++i) {
    GenSymptom s;
    // Run symptoms share a number and differ in position. With a run of 4, index 5 gets number 2,
    // position 1.
    s.Number = i / o.Run + 1;
    s.Position = static_cast<uint16_t>(i % o.Run);
    // Past the largest id the field allows, the remaining symptoms all share that maximum.
    s.UniqueId = std::min<uint32_t>(i + 1, kSymptomMaxUniqueId);
    // The scaled index rises by one at evenly spread places: with 10,000 symptoms in 5 chapters,
    // at 2000, 4000 and so on. Index 0 needs its own test because chapter already starts at 0. The
    // product is taken in 64 bits so it cannot overflow.
    const bool newChapter = i == 0 || (uint64_t{i} * chapters / o.Symptoms) != chapter;
    size_t level = 1;
    if (newChapter) {
      chapter = static_cast<unsigned>(uint64_t{i} * chapters / o.Symptoms);
    } else {
      // At most one level below the previous symptom and at most level 4, so no level is skipped.
      // The path holds at least the chapter here, which keeps the upper bound at 2 or more.
      level = pick(2, static_cast<unsigned>(std::min<size_t>(open.size() + 1, 4)));
    }
    // Cutting the path to level - 1 entries leaves the parent last. After a path of three, a
    // symptom of level 2 keeps just the chapter as its parent.
    open.resize(level - 1);
    parentOf.push_back(level > 1 ? open.back() : std::string::npos);
    s.Level = static_cast<uint8_t>(level);
    s.Chapter = static_cast<uint8_t>(chapter + 1);
    if (level > 1) {
      // The reference is used up before the push_back below, which could move the vector. Counting
      // direct children here means ChildCount is final only after the loop, so the tables must be
      // written later.
      GenSymptom& parent = rep.Symptoms[open.back()];
      s.ParentNumber = parent.Number;
      s.ParentPosition = parent.Position;
      s.Chapter = parent.Chapter;
      ++parent.ChildCount;
    }
    const unsigned words = pick(1, 3);
    for (unsigned w = 0; w < words; ++w) {
      // The same word number feeds both texts, so the two languages stay word for word parallel.
      const unsigned n = pick(0, vocabulary - 1);
      if (w) s.Text1 += ' ', s.Text2 += ' ';
      s.Text1 += MakeWord(n, false);
      s.Text2 += MakeWord(n, true);
    }
    // Spread the entries evenly, with some variation, and give the rest
    // to the last symptom.
    const uint64_t remaining = o.Symptoms - i;
    // A draw from 0 to twice the share averages the share: 100 entries for 10 symptoms give 0 to
    // 20. The last symptom takes what is left, up to the cap below, so the total can fall short of
    // RemedyEntries.
    const uint64_t share = entriesLeft / remaining;
    uint64_t count = i + 1 == o.Symptoms ? entriesLeft : std::min<uint64_t>(entriesLeft, pick(0, static_cast<unsigned>(2 * share)));
    // The loop below collects distinct remedies and would not end if it needed more than exist.
    count = std::min<uint64_t>(count, kRemedies);
    entriesLeft -= count;
    std::vector<uint16_t> remedies;
    while (remedies.size() < count) {
      const auto r = static_cast<uint16_t>(pick(1, kRemedies));
      if (std::find(remedies.begin(), remedies.end(), r) == remedies.end()) remedies.push_back(r);
    }
    std::sort(remedies.begin(), remedies.end());  // abbreviation order of "SynN." is close enough
    for (uint16_t r : remedies)
      s.Remeds.push_back(SymptomRemed{r, static_cast<uint8_t>(pick(1, 4)), 0, static_cast<uint16_t>(pick(1, kAuthors)), 1});
    // The size before the push_back is the index this symptom is about to get, so the order of
    // these two lines matters.
    open.push_back(rep.Symptoms.size());
    rep.Symptoms.push_back(std::move(s));
  }
  rep.Views[1] = {};
  for (unsigned a = 1; a <= kAuthors; ++a) rep.Views[1].push_back(a);

  // The callers close the stream before they pass it in again, since opening a stream that is
  // still open fails.
  auto open_file = [&](const char* name, std::ofstream& f) {
    f.open(dir + "/" + name + ".txt", std::ios::binary);
    if (!f) error = dir + "/" + name + ".txt: cannot be written";
    return static_cast<bool>(f);
  };
  std::ofstream f;
  if (!open_file("symptom", f)) return false;
  WriteSymptoms(rep, f);
  f.close();
  if (!open_file("view", f)) return false;
  WriteViews(rep, f);
  f.close();
  if (!open_file("extract", f) || !WriteExtract(rep, f, error)) return false;
  f.close();
  if (!open_file("word1", f) || !WriteWords(rep, 1, f, error)) return false;
  f.close();
  if (!open_file("word2", f) || !WriteWords(rep, 2, f, error)) return false;
  f.close();
  if (!open_file("remed", f)) return false;
  for (unsigned r = 1; r <= kRemedies; ++r) f << r << '\t' << RemedyAbbrev(r) << "\tSynthetic remedy " << r << '\n';
  f.close();
  if (!open_file("author", f)) return false;
  for (unsigned a = 1; a <= kAuthors; ++a) f << a << "\tsyn" << a << "\tSynthetic author " << a << '\n';
  f.close();

  // The log: additions, degree changes, deletions, notes and new symptoms
  // on random symptoms, in date order.
  if (!open_file("rlog", f)) return false;
  auto rec = std::make_unique<RlogRecord>();
  std::string line;
  uint32_t date = 738000, time = 8 * 3600;
  for (uint32_t i = 0; i < o.LogRecords && !rep.Symptoms.empty(); ++i) {
    const size_t picked = pick(0, static_cast<unsigned>(rep.Symptoms.size() - 1));
    const GenSymptom& s = rep.Symptoms[picked];
    // Walks from the symptom up to its chapter by index. The pointers hold because the symptom
    // vector no longer grows.
    std::vector<const GenSymptom*> chain{&s};
    for (size_t at = parentOf[picked]; at != std::string::npos; at = parentOf[at]) chain.push_back(&rep.Symptoms[at]);
    const bool second = pick(0, 3) == 0;
    std::string path;
    // Backwards, because the chain starts at the symptom and the path has to start at the chapter.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      if (!path.empty()) path += kSymptomLevelJoin;
      path += second ? (*it)->Text2 : (*it)->Text1;
    }
    // The repeats are weights: operation 3 is drawn three times in seven, the others once each.
    static constexpr uint16_t kOperations[] = {1, 2, 3, 3, 3, 4, 8};
    const uint16_t op = kOperations[pick(0, std::size(kOperations) - 1)];
    const std::string remedy = RemedyAbbrev(pick(1, kRemedies)), author = "syn" + std::to_string(pick(1, kAuthors));
    const char sep = '\x01';
    std::string text = std::string(second ? "1" : "0") + sep + path + sep;
    switch (op) {
      case 1: text += remedy + sep + author + sep + std::to_string(pick(1, 4)) + sep + std::to_string(pick(1, 4)); break;
      case 2: text += remedy + sep + author + sep + std::to_string(pick(1, 4)); break;
      case 3: text += remedy + sep + author + sep + std::to_string(pick(0, 4)); break;
      case 4: {
        // A note on an entry the symptom holds, so the run applies it; on
        // the symptom itself when its list is empty. The degree is drawn
        // all the same, so the records after it stay as they were.
        static_cast<void>(pick(1, 4));
        std::string onRemedy = "0", byAuthor = "0", degree = "0";
        if (!s.Remeds.empty()) {
          // Chosen from the record index instead of a draw, so the random sequence does not depend
          // on this branch.
          const SymptomRemed& e = s.Remeds[i % s.Remeds.size()];
          onRemedy = RemedyAbbrev(e.RemedyNumber);
          byAuthor = "syn" + std::to_string(e.AuthorNumber & 0x7FFF);
          degree = std::to_string(e.Degree);
        }
        // The leading std::string makes the first + join text; a bare literal plus a char would be
        // pointer arithmetic. The "" leaves an empty field between two separators.
        text += std::string("1") + sep + onRemedy + sep + byAuthor + sep + degree + sep + "0" + sep + "" + sep +
                "Seen in practice, case " + std::to_string(i + 1);
        break;
      }
      // Operation 8 is the one value of kOperations that gets here.
      default: text += std::string("0") + sep + MakeWord(pick(0, vocabulary - 1), false) + sep + "1" + sep +
                       MakeWord(pick(0, vocabulary - 1), true);
    }
    ZulRlogKind().clear(rec.get());
    rec->RlogId = static_cast<int32_t>(i + 1);
    rec->Operation = op;
    time += pick(1, 600);
    // Past midnight the clock moves to the next day, counted from eight o'clock: 86,600 becomes
    // 29,000, or 08:03:20. A step is at most 600 seconds, so one day is enough.
    if (time >= 86400) time -= 86400 - 8 * 3600, ++date;
    rec->Date = date;
    rec->Time = time;
    // One record in five has id 0 and so names its symptom by the path alone.
    rec->SymptomId = pick(0, 4) ? static_cast<int32_t>(s.UniqueId) : 0;
    rec->User = static_cast<uint8_t>(pick(0, 3));
    std::snprintf(rec->Comment, sizeof rec->Comment, "synthetic %u", i + 1);
    // Text too long for the field is cut at its end, leaving one byte for the closing zero.
    const size_t n = std::min(text.size(), sizeof rec->Text - 1);
    std::memcpy(rec->Text, text.data(), n);
    rec->Text[n] = '\0';
    ZulRlogKind().toLine(rec.get(), line);
    f << line << '\n';
  }
  f.close();
  if (o.Links > 0 && !WriteSyntheticLinks(o, rep, dir, error)) return false;
  if (o.Relations > 0 && !WriteSyntheticRelations(o, rep, dir, error)) return false;
  if (o.Patients > 0 && !WriteSyntheticPatients(o, vocabulary, dir, error)) return false;
  // With no notes asked for, note.txt is left untouched and the run counts as a success.
  return o.Notes == 0 || WriteSyntheticNotes(o, rep, vocabulary, dir, error);
}
