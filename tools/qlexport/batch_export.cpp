#include "tools/qlexport/batch_export.h"

#include "common/text/cp437.h"
#include "common/text/text.h"
#include "tools/qlexport/name_uuid.h"

namespace quillet {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
// A vCard content line longer than this many octets is folded (RFC 6350 3.2).
constexpr std::size_t kVcardLineOctets = 75;

std::string Utf8Value(std::string_view stored) { return Cp437TextToUtf8(ExportedValue(stored)); }

// The first characters by which a spreadsheet takes a cell for a formula.
constexpr std::string_view kFormulaStarts = "=+-@\t\r";

// RFC 4180: a field holding a comma or a quote is quoted, its quotes doubled.
// Control bytes are blanked before, so no line break is ever inside a field.
// For a spreadsheet, a field that would start a formula starts with "'"
// instead, which makes it text.
std::string CsvField(std::string_view utf8, CsvCells cells) {
  std::string field;
  if (cells == CsvCells::kForSpreadsheet && !utf8.empty() &&
      kFormulaStarts.find(utf8.front()) != std::string_view::npos)
    field = "'";
  field.append(utf8);
  if (field.find_first_of(",\"") == std::string::npos) return field;
  std::string quoted = "\"";
  for (char c : field) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// RFC 6350 3.4: a text value escapes "\\", "," and a line end; `component`
// also escapes ";", which separates the components of N and ADR and is
// plain text anywhere else.
std::string VcardText(std::string_view utf8, bool component = false) {
  std::string out;
  for (char c : utf8) {
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    if (c == '\\' || c == ',' || (component && c == ';')) out += '\\';
    out += c;
  }
  return out;
}
std::string VcardComponent(std::string_view utf8) { return VcardText(utf8, true); }

// Folds a content line at kVcardLineOctets octets, never inside a UTF-8
// sequence; each continuation begins with one blank.
std::string FoldedLine(std::string_view line) {
  std::string out;
  std::size_t width = 0;
  for (std::size_t i = 0; i < line.size();) {
    std::size_t length = 1;
    while (i + length < line.size() &&
           (static_cast<unsigned char>(line[i + length]) & 0xC0) == 0x80)
      ++length;
    if (width + length > kVcardLineOctets) {
      out += kLineEnd;
      out += ' ';
      width = 1;
    }
    out.append(line.substr(i, length));
    width += length;
    i += length;
  }
  return out + std::string(kLineEnd);
}

// The family name is the name's last word, the given names the words before it.
std::string VcardName(const std::string& name) {
  const std::size_t blank = name.rfind(' ');
  if (blank == std::string::npos) return VcardComponent(name) + ";;;;";
  std::string given = name.substr(0, blank);
  given.erase(given.find_last_not_of(' ') + 1);
  return VcardComponent(name.substr(blank + 1)) + ";" + VcardComponent(given) + ";;;";
}

// The namespace of the contacts' UIDs, fixed once for this system.
constexpr Uuid kContactSpace = {0x93, 0xce, 0xda, 0x50, 0x42, 0x5b, 0x4b, 0x5d,
                                0x97, 0x18, 0xcd, 0x1f, 0x6e, 0x13, 0x7a, 0x3f};

// What names one user for good: the user number the record was made from
// and the handle, its letters in capitals (a sysop's edit of the name, the
// address or the case of the handle leaves the contact the same).
std::string ContactUid(const BatchRecord& r) {
  const std::string key = ExportedValue(r.UserNumber.View()) + "/" +
                          Cp437TextToUtf8(UpperCase(ExportedValue(r.Handle.View())));
  return "urn:uuid:" + UuidText(NameBasedUuid(kContactSpace, key));
}

// The name a contacts app lists: the name, else the handle, else the user
// number; FN is never empty.
std::string ContactName(const std::string& name, const std::string& handle,
                        const std::string& number) {
  if (!name.empty()) return name;
  if (!handle.empty()) return handle;
  return number.empty() ? std::string(kNoNameContact) : "User " + number;
}

std::string Vcard(const BatchRecord& r) {
  const std::string name = Utf8Value(r.Name.View());
  const std::string handle = Utf8Value(r.Handle.View());
  const std::string home = Utf8Value(r.HomePhone.View());
  const std::string data = Utf8Value(r.DataPhone.View());
  const std::string street = Utf8Value(r.Address.View());
  const std::string city = Utf8Value(r.City.View());
  const std::string state = Utf8Value(r.State.View());
  const std::string zip = Utf8Value(r.Zip.View());
  std::string card = "BEGIN:VCARD\r\nVERSION:4.0\r\n";
  // FN is the one property every card must have.
  card += FoldedLine("FN:" + VcardText(ContactName(name, handle, Utf8Value(r.UserNumber.View()))));
  card += FoldedLine("N:" + VcardName(name));
  if (!handle.empty()) card += FoldedLine("NICKNAME:" + VcardText(handle));
  if (!home.empty()) card += FoldedLine("TEL;TYPE=home:" + VcardText(home));
  if (!data.empty()) card += FoldedLine("TEL;TYPE=x-data:" + VcardText(data));
  if (!(street + city + state + zip).empty())
    card += FoldedLine("ADR:;;" + VcardComponent(street) + ";" + VcardComponent(city) + ";" +
                       VcardComponent(state) + ";" + VcardComponent(zip) + ";");
  card += FoldedLine("NOTE:Security level " + std::to_string(r.Security));
  card += FoldedLine("UID:" + ContactUid(r));
  return card + "END:VCARD\r\n";
}

}  // namespace

std::string ExportedValue(std::string_view stored) {
  return std::string(TrimBlanks(BlankControlBytes(stored)));
}

std::string BatchCsv(const std::vector<BatchRecord>& records, CsvCells cells) {
  std::string out;
  std::string_view comma;
  for (const BatchField& field : BatchRecordFields()) {
    out.append(comma).append(field.name);
    comma = ",";
  }
  out += kLineEnd;
  for (const BatchRecord& record : records) {
    comma = {};
    for (const BatchField& field : BatchRecordFields()) {
      out.append(comma).append(CsvField(Utf8Value(field.value(record)), cells));
      comma = ",";
    }
    out += kLineEnd;
  }
  return out;
}

std::string BatchVcards(const std::vector<BatchRecord>& records) {
  std::string out;
  for (const BatchRecord& record : records) out += Vcard(record);
  return out;
}

}  // namespace quillet
