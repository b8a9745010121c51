// The real manager printing through a real print spooler: a private cupsd
// with a directory, a socket and queues of its own (the machine's own
// spooler is never asked), reached by `lp` as a sysop's `|lp -d QUEUE`. On
// a stopped raw queue every job stays in the spool as the bytes lp was
// given, and each job file is compared with the forms as a file printer
// gets them, in CP437 and in UTF-8. A text-only queue and a PDF queue print
// with the README's lines for them, through the machine's own filters.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/formats/batch.h"
#include "common/formats/records.h"
#include "common/formats/settings.h"
#include "tests/e2e/fixture.h"

extern char** environ;

namespace quillet::e2e {
namespace {

constexpr char kQueueName[] = "labels";

// A spooler program or tool by name: the administration tools live in sbin,
// which an ordinary PATH may lack.
std::string CupsProgram(const std::string& name) {
  for (const char* dir : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"})
    if (::access((dir + name).c_str(), X_OK) == 0) return dir + name;
  return name;
}

// A cupsd of its own in `dir`, listening only on a socket there.
class PrivateSpooler {
 public:
  explicit PrivateSpooler(const fs::path& dir) : dir_(dir) {
    for (const char* sub : {"root", "spool/tmp", "cache", "state", "log"})
      fs::create_directories(dir_ / sub);
    // Run as root, cupsd starts its filters as its own user (lp), who must
    // pass through the test's directories to the spool and the driver.
    for (const fs::path& through : {dir_, dir_.parent_path()})
      fs::permissions(through, fs::perms::others_exec, fs::perm_options::add);
    WriteFileBytes(dir_ / "cupsd.conf",
                   "Listen " + Socket() +
                       "\nPreserveJobFiles Yes\nPreserveJobHistory Yes\nBrowsing No\n"
                       "WebInterface No\nLogLevel warn\nDefaultAuthType None\n"
                       "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                       "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                       "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                       "</Policy>\n");
    // The temporary directory inside the spool, where cupsd gives it to its
    // user as the filters need.
    const std::string d = dir_.string();
    WriteFileBytes(dir_ / "cups-files.conf",
                   "ServerRoot " + d + "/root\nRequestRoot " + d + "/spool\nCacheDir " + d +
                       "/cache\nStateDir " + d + "/state\nTempDir " + d + "/spool/tmp\nAccessLog " +
                       d + "/log/access_log\nErrorLog " + d + "/log/error_log\nPageLog " + d +
                       "/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
                       "FileDevice Yes\n");
    if (Socket().size() >= sizeof(sockaddr_un::sun_path)) {
      fault_ = "the path " + Socket() + " is too long for a socket";
      return;
    }
    const std::string program = CupsProgram("cupsd");
    const std::string conf = (dir_ / "cupsd.conf").string();
    const std::string files = (dir_ / "cups-files.conf").string();
    std::vector<char*> argv = {const_cast<char*>(program.c_str()),
                               const_cast<char*>("-f"),
                               const_cast<char*>("-c"),
                               const_cast<char*>(conf.c_str()),
                               const_cast<char*>("-s"),
                               const_cast<char*>(files.c_str()),
                               nullptr};
    if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
      pid_ = -1;
      missing_ = "cupsd cannot be run (" + program + ")";
      return;
    }
    // Up once its socket takes a connection, as lp's will. `lpstat -r` cannot
    // tell: it says "scheduler is not running" with exit status 0.
    constexpr auto kStartBound = 30s;
    const auto until = std::chrono::steady_clock::now() + kStartBound;
    while (!Answers()) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        fault_ = "cupsd ended before it answered on " + Socket() + ":\n" + ErrorLog();
        return;
      }
      if (std::chrono::steady_clock::now() > until) {
        fault_ = "cupsd did not answer on " + Socket() + " within " +
                 std::to_string(kStartBound.count()) + " s:\n" + ErrorLog();
        return;
      }
      std::this_thread::sleep_for(50ms);
    }
  }
  ~PrivateSpooler() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  PrivateSpooler(const PrivateSpooler&) = delete;
  PrivateSpooler& operator=(const PrivateSpooler&) = delete;

  // Empty when cupsd is here; otherwise why it is not.
  const std::string& missing() const { return missing_; }
  // Empty once it answers; otherwise why it does not.
  const std::string& fault() const { return fault_; }
  std::string Socket() const { return (dir_ / "cups.sock").string(); }

  // A spooler tool ("cupsdisable labels") run against this spooler.
  quillet::testing::CommandOutcome Tool(const std::string& command) const {
    return quillet::testing::RunCaptured("CUPS_SERVER='" + Socket() + "' " +
                                         CupsProgram(command.substr(0, command.find(' '))) +
                                         command.substr(command.find(' ')));
  }

  // The spooled jobs' files (d00001-001, d00002-001, ...), in job order.
  std::vector<std::string> JobFiles() const {
    std::vector<fs::path> names;
    for (const auto& e : fs::directory_iterator(dir_ / "spool"))
      if (e.path().filename().string().rfind("d", 0) == 0) names.push_back(e.path());
    std::sort(names.begin(), names.end());
    std::vector<std::string> jobs;
    for (const auto& name : names) jobs.push_back(ReadFileBytes(name));
    return jobs;
  }

  // Success once `queue` has no job left to print, its device then holding
  // all that the filters made of them; failure as soon as a fault stops the
  // queue, or when a job is still there after a bound.
  ::testing::AssertionResult Printed(const std::string& queue) const {
    constexpr auto kPrintBound = 30s;
    const auto until = std::chrono::steady_clock::now() + kPrintBound;
    while (!Tool("lpstat -o " + queue).out.empty()) {
      const std::string state = Tool("lpstat -l -p " + queue).out;
      const bool stopped = state.find(" disabled ") != std::string::npos;
      if (stopped || std::chrono::steady_clock::now() > until)
        return ::testing::AssertionFailure()
               << "queue " << queue << " did not print its jobs"
               << (stopped ? ", it stopped"
                           : " within " + std::to_string(kPrintBound.count()) + " s")
               << ":\n"
               << state << Tool("lpstat -l -o " + queue).out << ErrorLog();
      std::this_thread::sleep_for(50ms);
    }
    return ::testing::AssertionSuccess();
  }

  std::string ErrorLog() const { return ReadFileBytes(dir_ / "log" / "error_log"); }

 private:
  // True when the socket takes a connection.
  bool Answers() const {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = Socket();
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool up = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return up;
  }

  fs::path dir_;
  pid_t pid_ = -1;
  std::string missing_, fault_;
};

// A text as the batch file stores it and as a UTF-8 reader must see it,
// both written out here.
struct Text {
  std::string cp437;
  std::string utf8;
};

Text Plain(const std::string& ascii) { return {ascii, ascii}; }

// The forms of one charset: `Put` gives the form of a text, `Field` that
// form padded to `width` characters.
struct Forms {
  bool utf8;
  std::string Put(const Text& t) const { return utf8 ? t.utf8 : t.cp437; }
  std::string Field(const Text& t, std::size_t width) const {
    return Put(t) + std::string(width - std::min(width, t.cp437.size()), ' ');
  }
};

struct Person {
  std::string number;
  Text name, salutation, address, city;  // city as printed: trimmed
  std::string storedCity, state, zip;
  std::int16_t security;
};

const Person kPeople[] = {
    {"1",
     {"Zo\x89 Br\x84uer", "Zoë Bräuer"},
     {"Zo\x89", "Zoë"},
     {"12 K\x94nigstra\xE1"
      "e",
      "12 Königstraße"},
     {"M\x81nchen", "München"},
     "  M\x81nchen ",
     "BY",
     "80331",
     20},
    {"2",
     {"\x80"
      "elik \x99zt\x81rk",
      "Çelik Öztürk"},
     {"\x80"
      "elik",
      "Çelik"},
     Plain("5 Elm Street"),
     Plain("Dayton"),
     "Dayton",
     "OH",
     "45402",
     10},
};

// The letter template: a greeting and a box line; the card template: a
// printer code before its text, which reaches the printer as it is.
const Text kLetterLines[] = {{"Gr\x81\xE1"
                              "e aus Dayton!",
                              "Grüße aus Dayton!"},
                             {"\xDA\xC4\xC4\xBF", "┌──┐"}};
const Text kCardLine = Plain("\x1B(s3BSee you online");

std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\r\n";
  return out;
}

void AddEmpty(std::vector<std::string>& lines, int count) {
  lines.insert(lines.end(), static_cast<std::size_t>(count), std::string());
}

std::string TestLabel() {
  std::vector<std::string> lines(4, std::string(32, 'X'));
  AddEmpty(lines, 2);
  return Join(lines);
}

std::string Labels(const Forms& f) {
  std::vector<std::string> lines;
  for (const Person& p : kPeople) {
    lines.insert(lines.end(),
                 {f.Field(p.name, 40), f.Field(p.address, 40),
                  f.Put(p.city) + " , " + f.Field(Plain(p.state), 3), f.Field(Plain(p.zip), 10)});
    AddEmpty(lines, 2);
  }
  return Join(lines);
}

std::string CardFronts(const Forms& f) {
  const std::string indent(14, ' ');
  std::vector<std::string> lines;
  for (const Person& p : kPeople) {
    lines.insert(lines.end(), {"Quill Board", "1 Main St", "Dayton,OH 45402"});
    AddEmpty(lines, 6);
    lines.insert(lines.end(), {indent + f.Field(p.name, 40), indent + f.Field(p.address, 40),
                               indent + f.Put(p.city) + " , " + f.Field(Plain(p.state), 3),
                               indent + f.Field(Plain(p.zip), 10)});
    AddEmpty(lines, 11);
  }
  return Join(lines);
}

// Greeting, two margin lines, the template's lines, then empty lines to the
// form's length: 24 lines a card back, 66 a letter.
std::string TemplateForms(const Forms& f, const std::vector<Text>& body, int formLines) {
  std::vector<std::string> lines;
  for (const Person& p : kPeople) {
    lines.insert(lines.end(), {std::string(10, ' ') + f.Put(p.salutation) + ",", "     ", "     "});
    for (const Text& line : body) lines.push_back("     " + f.Put(line));
    AddEmpty(lines, formLines - 3 - static_cast<int>(body.size()));
  }
  return Join(lines);
}

std::string Today() {
  const std::time_t now = std::time(nullptr);
  char text[16];
  std::strftime(text, sizeof text, "%m-%d-%Y", std::localtime(&now));
  return text;
}

std::string PhoneList(const Forms& f) {
  const std::string rule(78, '_');
  std::vector<std::string> lines = {
      std::string(12, ' ') + "Phone-List for: Quill Board Printed: " + Today() + "  Page: 1", rule,
      "#    Name                                   Sec:   H-Phone:     D-Phone:  ", rule};
  for (const Person& p : kPeople) {
    std::string number = p.number + std::string(5 - p.number.size(), ' ');
    std::string security = std::to_string(p.security);
    security.resize(6, ' ');
    lines.push_back(number + f.Field(p.name, 40) + security + "089-555-0101 089-555-0199");
  }
  lines.push_back("\f");
  return Join(lines);
}

std::string Records() {
  std::string bytes;
  for (const Person& p : kPeople) {
    BatchRecord b;
    b.UserNumber.Assign(p.number);
    b.Name.Assign(p.name.cp437);
    b.Handle.Assign(p.salutation.cp437);
    b.Address.Assign(p.address.cp437);
    b.City.Assign(p.storedCity);
    b.State.Assign(p.state);
    b.Zip.Assign(p.zip);
    b.Security = p.security;
    b.HomePhone.Assign("089-555-0101");
    b.DataPhone.Assign("089-555-0199");
    b.Mark.Assign("P");
    bytes += Stored(b);
  }
  return bytes;
}

std::string AllMarked(std::string records) {
  for (std::size_t at = 201; at < records.size(); at += BatchRecord::kSize) records[at] = 'D';
  return records;
}

// What the README's ready-to-copy line for a kind of CUPS queue gives QLET.
struct ReadmeQueueLine {
  std::string lpOptions;  // what follows `lp -d QUEUE`
  std::string charset;
};

// The README's line that holds `mark`, so that a test prints as a sysop who
// copied it does.
std::optional<ReadmeQueueLine> FindReadmeQueueLine(const std::string& mark) {
  const std::string start = "QUILLET_PRINTER='|lp -d QUEUE";
  const std::string charset = " QUILLET_PRINTER_CHARSET=";
  std::istringstream readme(ReadFileBytes(fs::path(QUILLET_SOURCE_DIR) / "README.md"));
  for (std::string line; std::getline(readme, line);) {
    const std::size_t at = line.find_first_not_of(' ');
    if (at == std::string::npos || line.compare(at, start.size(), start) != 0 ||
        line.find(mark) == std::string::npos)
      continue;
    const std::size_t options = at + start.size();
    const std::size_t quote = line.find('\'', options);
    if (quote == std::string::npos) continue;
    ReadmeQueueLine found{line.substr(options, quote - options), "cp437"};
    const std::size_t set = line.find(charset, quote);
    if (set != std::string::npos) {
      const std::size_t value = set + charset.size();
      found.charset = line.substr(value, line.find(' ', value) - value);
    }
    return found;
  }
  return std::nullopt;
}

// Lines as texttotext prints them: without the blanks at their ends.
std::string WithoutEndBlanks(const std::string& text) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t end; (end = text.find("\r\n", from)) != std::string::npos; from = end + 2) {
    std::string line = text.substr(from, end - from);
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + "\r\n";
  }
  return out + text.substr(from);
}

class SpoolerTest : public E2eBoardTest {
 protected:
  SpoolerTest() : spooler_(dir_.path() / "cups") {
    ManagerSettings settings;
    settings.SysopFirstName = "Pat";
    settings.BbsName = "Quill Board";
    settings.BbsAddress = "1 Main St";
    settings.BbsCity = "Dayton";
    settings.BbsState = "OH";
    settings.BbsZip = "45402";
    settings.DataDirectory = "C:\\VBBS\\DATA";
    WriteFileBytes(work_ / "QLSET.CFG", EncodeManagerSettings(settings));
    WriteFileBytes(data_ / "USERFILE.DAT", "");
    WriteFileBytes(work_ / "control.dat", std::string(16, '\0'));
    WriteFileBytes(work_ / kPrintQueue.text(), Records());
    WriteFileBytes(work_ / kPhoneBook.text(), Records());
    WriteFileBytes(work_ / "QLTEXT.DAT",
                   kLetterLines[0].cp437 + "\r\n" + kLetterLines[1].cp437 + "\r\n");
    WriteFileBytes(work_ / "QLCARD.DAT", kCardLine.cp437 + "\r\n");
  }

  void SetUp() override {
    if (!spooler_.missing().empty())
      GTEST_SKIP() << "no print spooler here: " << spooler_.missing();
    ASSERT_TRUE(spooler_.fault().empty()) << spooler_.fault();
    // A raw queue: the job files hold exactly what lp was given.
    ASSERT_EQ(Tool(std::string("lpadmin -p ") + kQueueName + " -v file:/dev/null -E").status, 0);
  }

  quillet::testing::CommandOutcome Tool(const std::string& command) const {
    const auto outcome = spooler_.Tool(command);
    EXPECT_EQ(outcome.status, 0) << command << ": " << outcome.err;
    return outcome;
  }

  PtySession::Options Qlet(const std::string& charset, const std::string& lpOptions = "",
                           const std::string& queue = kQueueName) const {
    PtySession::Options options = ProgramIn("qlet", work_);
    options.env = {{"QUILLET_DRIVE_C", dir_.path().string()},
                   {"QUILLET_PRINTER", "|lp -d " + queue + lpOptions},
                   {"QUILLET_PRINTER_CHARSET", charset},
                   {"QUILLET_PRINTER_WAIT", "10"},
                   {"CUPS_SERVER", spooler_.Socket()},
                   {"PATH", "/usr/bin:/bin:/usr/sbin:/sbin"}};
    return options;
  }

  // From the main menu into form printing of the print queue as `form`.
  static void PrintQueueAs(PtySession& qlet, const char* form) {
    ASSERT_TRUE(Type(qlet, {MainMenuChoice("22p"), {12, 10, "[C]ards", form}}));
  }

  static void KeepPrinted(PtySession& qlet) { ASSERT_TRUE(Type(qlet, {PurgeAnswer("n")}, 20s)); }

  static void StartUp(PtySession& qlet) {
    ASSERT_TRUE(Type(qlet, {{0, 0, "Maintenence Was Last Run", " "}}));
  }

  // From the main menu, the print queue as labels after `testLabels` test labels.
  static void PrintLabels(PtySession& qlet, int testLabels = 0) {
    PrintQueueAs(qlet, "l");
    ASSERT_TRUE(Type(qlet, {{16, 22, "Number of test-patterns", std::to_string(testLabels) + "\r"},
                            {16, 6, "Re-Align Labels", " "}}));
    KeepPrinted(qlet);
  }

  // From the main menu, the print queue as letters of the default template.
  static void PrintLetters(PtySession& qlet) {
    PrintQueueAs(qlet, "t");
    ASSERT_TRUE(
        Type(qlet, {{12, 16, "Use [D]efault", "d"}, {0, 0, "Align 8 1/2 X 11 Paper", "\r"}}));
    KeepPrinted(qlet);
  }

  static void Quit(PtySession& qlet) {
    ASSERT_TRUE(Type(qlet, {MainMenuChoice("5")}));
    EXPECT_EQ(qlet.WaitExit(kScreenWait), 0);
  }

  std::string Queue() const { return ReadFileBytes(work_ / kPrintQueue.text()); }

  PrivateSpooler spooler_;
};

// Every kind of job through lp into a stopped queue: one job file per job,
// each the bytes a file printer gets (CP437) or their glyphs in UTF-8, the
// lines and form feeds as they are; lp's yes marks the records.
TEST_F(SpoolerTest, EachJobIsSpooledAsTheFormsInTheChosenCharset) {
  ASSERT_EQ(Tool(std::string("cupsdisable ") + kQueueName).status, 0);
  std::size_t spooled = 0;
  for (const Forms f : {Forms{false}, Forms{true}}) {
    SCOPED_TRACE(f.utf8 ? "utf-8" : "cp437");
    WriteFileBytes(work_ / kPrintQueue.text(), Records());
    PtySession qlet(
        Qlet(f.utf8 ? "utf-8" : "cp437", f.utf8 ? " -o document-format=text/plain" : ""));
    StartUp(qlet);
    // Labels with one test label, then the labels.
    PrintLabels(qlet, 1);
    // Card fronts, then their backs.
    PrintQueueAs(qlet, "c");
    ASSERT_TRUE(Type(qlet, kCardsWithDefaultBacks));
    ASSERT_TRUE(Type(qlet, {{12, 22, "Ready forms and printer, then hit <CR>:", "\r"}}));
    KeepPrinted(qlet);
    PrintLetters(qlet);
    // The phone list by names.
    ASSERT_TRUE(Type(qlet, {MainMenuChoice("21"),
                            {0, 0, "Hit [1] if Printer is Ready", "1"},
                            {0, 0, "Print [H]andles, [N]ames", "n"}}));
    Quit(qlet);

    EXPECT_EQ(Queue(), AllMarked(Records()));
    const std::vector<std::string> expected = {
        TestLabel(),
        Labels(f),
        CardFronts(f),
        TemplateForms(f, {kCardLine}, 24),
        TemplateForms(f, {kLetterLines[0], kLetterLines[1]}, 66),
        PhoneList(f)};
    const std::vector<std::string> jobs = spooler_.JobFiles();
    ASSERT_EQ(jobs.size(), spooled + expected.size());
    for (std::size_t j = 0; j < expected.size(); ++j)
      EXPECT_EQ(jobs[spooled + j], expected[j]) << "job " << spooled + j + 1;
    spooled = jobs.size();
  }
  // All twelve wait in the stopped queue.
  const std::string waiting = Tool(std::string("lpstat -o ") + kQueueName).out;
  EXPECT_EQ(std::count(waiting.begin(), waiting.end(), '\n'), 12) << waiting;
}

// A queue that refuses jobs: lp fails, the fault screen says why, nothing is
// marked; once the queue accepts, a key sends the job, spooled once.
TEST_F(SpoolerTest, ARejectingQueueIsAFaultAndAKeyAfterAcceptingDeliversOnce) {
  ASSERT_EQ(Tool(std::string("cupsdisable ") + kQueueName).status, 0);
  ASSERT_EQ(Tool(std::string("cupsreject ") + kQueueName).status, 0);
  PtySession qlet(Qlet("utf-8"));
  StartUp(qlet);
  PrintQueueAs(qlet, "l");
  ASSERT_TRUE(
      Type(qlet, {{16, 22, "Number of test-patterns", "0\r"}, {16, 6, "Re-Align Labels", " "}}));
  ASSERT_TRUE(qlet.WaitForText(12, 30, "Printer Error!", kScreenWait)) << qlet.ScreenText();
  EXPECT_EQ(qlet.RowText(2).substr(34, 10), "Error:  25");
  EXPECT_NE(qlet.ScreenText().find("lp: Destination \"labels\" is not accepting jobs."),
            std::string::npos)
      << qlet.ScreenText();
  EXPECT_EQ(Queue(), Records());
  EXPECT_TRUE(spooler_.JobFiles().empty());

  ASSERT_EQ(Tool(std::string("cupsaccept ") + kQueueName).status, 0);
  qlet.SendText("x");
  KeepPrinted(qlet);
  Quit(qlet);
  EXPECT_EQ(Queue(), AllMarked(Records()));
  EXPECT_EQ(spooler_.JobFiles(), std::vector<std::string>{Labels(Forms{true})});
}

// A text-only queue printing as the README's line for it says: texttotext
// is sent UTF-8 and gives the printer code page 437 again, every name,
// accent, box glyph and line of the labels and the letters as a raw queue
// would, without the blanks at line ends.
TEST_F(SpoolerTest, ATextOnlyQueueTheReadmeWayPrintsEveryNameAndLine) {
  if (!fs::exists("/usr/lib/cups/filter/texttotext"))
    GTEST_SKIP() << "no texttotext filter here (cups-filters)";
  const std::optional<ReadmeQueueLine> line = FindReadmeQueueLine("PrinterEncoding=");
  ASSERT_TRUE(line) << "README.md has no line QUILLET_PRINTER='|lp -d QUEUE ... "
                       "PrinterEncoding=...' for a text-only queue";
  const fs::path printer = dir_.path() / "text-only.out";
  ASSERT_EQ(Tool("lpadmin -p text -v file:" + printer.string() +
                 " -m drv:///cupsfilters.drv/textonly.ppd -E")
                .status,
            0);
  PtySession qlet(Qlet(line->charset, line->lpOptions, "text"));
  StartUp(qlet);
  PrintLabels(qlet);
  ASSERT_TRUE(spooler_.Printed("text"));
  EXPECT_EQ(ReadFileBytes(printer), WithoutEndBlanks(Labels(Forms{false}))) << spooler_.ErrorLog();
  PrintLetters(qlet);
  ASSERT_TRUE(spooler_.Printed("text"));
  EXPECT_EQ(ReadFileBytes(printer),
            WithoutEndBlanks(TemplateForms(Forms{false}, {kLetterLines[0], kLetterLines[1]}, 66)))
      << spooler_.ErrorLog();
  Quit(qlet);
  EXPECT_EQ(Queue(), AllMarked(Records()));
}

// A queue with a driver printing as the README's line for it says: the
// Generic PDF Printer's texttopdf makes one Letter page of each 66-line
// letter (inside its margins a page holds 60 lines, and two letters fill
// three pages). Its fonts carry no text to read back, so the pages are
// counted.
TEST_F(SpoolerTest, APdfQueueTheReadmeWayPrintsALetterAPage) {
  const fs::path driver = "/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd";
  if (!fs::exists(driver) || !fs::exists("/usr/lib/cups/filter/texttopdf"))
    GTEST_SKIP() << "no Generic PDF Printer here (cups-filters)";
  if (quillet::testing::RunCaptured("command -v pdfinfo").status != 0)
    GTEST_SKIP() << "no pdfinfo here (poppler-utils)";
  const std::optional<ReadmeQueueLine> line = FindReadmeQueueLine("page-top=");
  ASSERT_TRUE(line) << "README.md has no line QUILLET_PRINTER='|lp -d QUEUE ... page-top=...' "
                       "for a queue with a driver";
  const fs::path printer = dir_.path() / "letters.pdf";
  ASSERT_EQ(
      Tool("lpadmin -p pdf -v file:" + printer.string() + " -P " + driver.string() + " -E").status,
      0);
  PtySession qlet(Qlet(line->charset, line->lpOptions, "pdf"));
  StartUp(qlet);
  PrintLetters(qlet);
  ASSERT_TRUE(spooler_.Printed("pdf"));
  Quit(qlet);
  const std::string info = quillet::testing::RunCaptured("pdfinfo '" + printer.string() + "'").out;
  const std::size_t pages = info.find("\nPages:");
  ASSERT_NE(pages, std::string::npos) << info << spooler_.ErrorLog();
  EXPECT_EQ(std::stoi(info.substr(pages + 7)), 2) << info << spooler_.ErrorLog();
}

// A charset the printer cannot be given ends QLET before it copies the user
// file or touches the working directory.
using PrinterCharsetTest = E2eBoardTest;

TEST_F(PrinterCharsetTest, AnUnknownCharsetIsAUsageErrorBeforeAnythingIsTouched) {
  WriteFileBytes(work_ / "QLSET.CFG", kBoardSettings);
  WriteFileBytes(data_ / "USERFILE.DAT", "");
  const auto before = WorkFiles(work_);
  for (const char* charset : {"latin1", "utf8", "cp850"}) {
    SCOPED_TRACE(charset);
    PtySession::Options options = Qlet();
    options.env.push_back({"QUILLET_PRINTER_CHARSET", charset});
    PtySession qlet(options);
    EXPECT_EQ(qlet.WaitExit(kScreenWait), 64);
    EXPECT_NE(qlet.Output().find("QUILLET_PRINTER_CHARSET must be cp437 or utf-8, not \"" +
                                 std::string(charset) + "\""),
              std::string::npos)
        << qlet.Output();
    EXPECT_EQ(WorkFiles(work_), before);
  }
}

}  // namespace
}  // namespace quillet::e2e
