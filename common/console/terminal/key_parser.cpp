#include "common/console/terminal/key_parser.h"

#include "common/text/cp437.h"

namespace quillet {

std::chrono::milliseconds KeyTimeNow() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

namespace {

// CSI sequences ending in "~": the number before it names the key.
std::optional<unsigned char> TildeKey(int number) {
  switch (number) {
    case 1:
    case 7: return kScanHome;
    case 2: return kScanIns;
    case 3: return kScanDel;
    case 4:
    case 8: return kScanEnd;
    case 5: return kScanPgUp;
    case 6: return kScanPgDn;
    case 11: return kScanF1;
    case 12: return kScanF2;
    case 13: return kScanF3;
    case 14: return kScanF4;
    case 15: return kScanF5;
    case 17: return kScanF6;
    case 18: return kScanF7;
    case 19: return kScanF8;
    case 20: return kScanF9;
    case 21: return kScanF10;
    case 23: return kScanF11;
    case 24: return kScanF12;
    default: return std::nullopt;
  }
}

// A final letter of CSI or SS3: arrows, Home, End, F1 to F4.
std::optional<unsigned char> LetterKey(char final) {
  switch (final) {
    case 'A': return kScanUp;
    case 'B': return kScanDown;
    case 'C': return kScanRight;
    case 'D': return kScanLeft;
    case 'H': return kScanHome;
    case 'F': return kScanEnd;
    case 'P': return kScanF1;
    case 'Q': return kScanF2;
    case 'R': return kScanF3;
    case 'S': return kScanF4;
    default: return std::nullopt;
  }
}

}  // namespace

void KeyParser::Feed(std::string_view bytes, std::chrono::milliseconds now) {
  if (pending_.empty()) pendingSince_ = now;
  pending_.append(bytes);
  while (!pending_.empty() && ParseOne()) {
    pendingSince_ = now;
  }
}

void KeyParser::Settle(std::chrono::milliseconds now) {
  if (pending_.empty() || now - pendingSince_ < kEscWait) return;
  // Pre: what is left is one key waiting for bytes that did not come. A lone
  // Esc is the Esc key; a cut-off sequence or character is dropped.
  if (pending_ == "\x1B") keys_.push_back(kEscKey);
  pending_.clear();
}

std::optional<Key> KeyParser::Take() {
  if (keys_.empty()) return std::nullopt;
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

std::optional<std::chrono::milliseconds> KeyParser::Deadline() const {
  if (pending_.empty()) return std::nullopt;
  return pendingSince_ + kEscWait;
}

bool KeyParser::ParseOne() {
  const auto lead = static_cast<unsigned char>(pending_[0]);
  if (lead == 0x1B) return ParseEscape();
  if (lead >= 0x80) return ParseUtf8();
  pending_.erase(0, 1);
  switch (lead) {
    case 0x7F:
    case 0x08: keys_.push_back(kBackspaceKey); break;
    case '\n':
    case '\r': keys_.push_back(kEnterKey); break;
    // A zero byte would read as the start of an extended key.
    case 0x00: break;
    default: keys_.push_back(Key::Plain(static_cast<char>(lead))); break;
  }
  return true;
}

// Pre: pending_ starts with "\x1B".
bool KeyParser::ParseEscape() {
  if (pending_.size() < 2) return false;
  const char kind = pending_[1];
  if (kind == 'O') {  // SS3: keypad arrows and F1 to F4
    if (pending_.size() < 3) return false;
    if (const auto scan = LetterKey(pending_[2])) keys_.push_back(Key::Extended(*scan));
    pending_.erase(0, 3);
    return true;
  }
  if (kind != '[') {
    // Esc followed at once by another key: both are keys.
    keys_.push_back(kEscKey);
    pending_.erase(0, 1);
    return true;
  }
  // CSI: parameter bytes, then one final byte from @ to ~.
  std::size_t end = 2;
  // The Linux console's F1 to F5: ESC [ [ A..E
  if (end < pending_.size() && pending_[end] == '[') {
    if (pending_.size() < 4) return false;
    const char final = pending_[3];
    if (final >= 'A' && final <= 'E')
      keys_.push_back(Key::Extended(static_cast<unsigned char>(kScanF1 + (final - 'A'))));
    pending_.erase(0, 4);
    return true;
  }
  while (end < pending_.size() && pending_[end] >= 0x20 && pending_[end] < 0x40) ++end;
  if (end == pending_.size()) return false;
  const char final = pending_[end];
  const std::string_view params(pending_.data() + 2, end - 2);
  int first = 0;
  for (char ch : params) {
    if (ch < '0' || ch > '9') break;
    // No key has a number this long; stop before it can overflow.
    if (first < 100000) first = first * 10 + (ch - '0');
  }
  // Modifiers (";5" and the like) do not change which PC key it is.
  const auto scan = final == '~' ? TildeKey(first) : LetterKey(final);
  if (scan) keys_.push_back(Key::Extended(*scan));
  pending_.erase(0, end + 1);
  return true;
}

// Pre: pending_ starts with a byte of 0x80 or above.
bool KeyParser::ParseUtf8() {
  const Utf8Char c = DecodeUtf8(pending_);
  if (c.status == Utf8Char::Status::kIncomplete) return false;
  if (c.status == Utf8Char::Status::kInvalid) {  // drop the lead byte, keep the rest
    pending_.erase(0, 1);
    return true;
  }
  pending_.erase(0, c.length);
  if (const auto byte = UnicodeToCp437(c.code))
    keys_.push_back(Key::Plain(static_cast<char>(*byte)));
  return true;
}

}  // namespace quillet
