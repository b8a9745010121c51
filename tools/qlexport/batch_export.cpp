#include "tools/qlexport/batch_export.h"

#include "common/text/cp437.h"
#include "common/text/text.h"

namespace quillet {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
// A vCard content line longer than this many octets is folded (RFC 6350 3.2).
constexpr std::size_t kVcardLineOctets = 75;

std::string Utf8Value(std::string_view stored) { return Cp437TextToUtf8(ExportedValue(stored)); }

// RFC 4180: a field holding a comma or a quote is quoted, its quotes doubled.
// Control bytes are blanked before, so no line break is ever inside a field.
std::string CsvField(std::string_view utf8) {
  if (utf8.find_first_of(",\"") == std::string_view::npos) return std::string(utf8);
  std::string quoted = "\"";
  for (char c : utf8) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// A text value of a vCard property: "\", "," and ";" are escaped, so a
// component of N or ADR stays one component.
std::string VcardText(std::string_view utf8) {
  std::string out;
  for (char c : utf8) {
    if (c == '\\' || c == ',' || c == ';') out += '\\';
    out += c;
  }
  return out;
}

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
  if (blank == std::string::npos) return VcardText(name) + ";;;;";
  std::string given = name.substr(0, blank);
  given.erase(given.find_last_not_of(' ') + 1);
  return VcardText(name.substr(blank + 1)) + ";" + VcardText(given) + ";;;";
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
  // FN is the one property every card must have: a user without a name is
  // known by the handle.
  card += FoldedLine("FN:" + VcardText(name.empty() ? handle : name));
  card += FoldedLine("N:" + VcardName(name));
  if (!home.empty()) card += FoldedLine("TEL;TYPE=home:" + VcardText(home));
  if (!data.empty()) card += FoldedLine("TEL;TYPE=x-data:" + VcardText(data));
  if (!(street + city + state + zip).empty())
    card += FoldedLine("ADR:;;" + VcardText(street) + ";" + VcardText(city) + ";" +
                       VcardText(state) + ";" + VcardText(zip) + ";");
  card += FoldedLine(
      "NOTE:" + VcardText("Handle " + handle + ", security level " + std::to_string(r.Security)));
  return card + "END:VCARD\r\n";
}

}  // namespace

std::string ExportedValue(std::string_view stored) {
  return std::string(TrimBlanks(BlankControlBytes(stored)));
}

std::string BatchCsv(const std::vector<BatchRecord>& records) {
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
      out.append(comma).append(CsvField(Utf8Value(field.value(record))));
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
