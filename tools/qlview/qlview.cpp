// qlview FILE...: shows ANSI bulletins as a DOS caller sees them: on the
// terminal in colour, as plain text, as a standalone HTML page or as a PNG
// picture. Reads only the files named; writes only standard output and the
// picture asked for.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/console/command_line.h"
#include "common/console/terminal/charset.h"
#include "common/files/atomic_save.h"
#include "common/files/dos_error.h"
#include "common/files/file_io.h"
#include "common/files/privilege.h"
#include "common/files/run_context.h"
#include "common/files/unique_fd.h"
#include "common/process/environment.h"
#include "tools/qlview/ansi_page.h"
#include "tools/qlview/page_forms.h"

#ifdef QUILLET_HAVE_ANSILOVE
#include <ansilove.h>
#include <sys/mman.h>
#endif

namespace quillet {
namespace {

constexpr int kExitDrawn = 0;
constexpr int kExitFailed = 1;
// An ANSI screen is a few kilobytes and the biggest art files a few megabytes.
constexpr off_t kMaxFileSize = 16 * 1024 * 1024;

// Everything qlview reads: its help is made from this table.
constexpr HelpEntry kReads[] = {
    {"--plain", "the text only, in UTF-8, without colours"},
    {"--color=WHEN",
     "colours: auto (the default: on a terminal, unless\n"
     "NO_COLOR or TERM says otherwise), always or never;\n"
     "--colour is the same",
     nullptr, "--colour"},
    {"--html", "one standalone HTML page of FILE on standard output"},
    {"--title TEXT", "the page's title (default: the file's name)"},
    {"--png OUT.png",
     "FILE drawn with the 80x25 PC font into the picture\n"
     "OUT.png"},
    {"QUILLET_CHARSET",
     "what a terminal is sent: utf-8 or cp437; unset, the\n"
     "locale decides (a file or a pipe always gets UTF-8)"},
    {"LC_ALL, LC_CTYPE, LANG",
     "the locale: a terminal is sent UTF-8 where its\n"
     "character set is UTF-8; any other is refused"},
    {"NO_COLOR", "set and not empty: no colour unless --color=always"},
    {"TERM", "unset, empty or dumb: no colour unless --color=always"},
};

constexpr ProgramHelp kHelp = {
    "qlview",
    "qlview [--plain | --color=WHEN] FILE...\n"
    "qlview --html [--title TEXT] FILE\n"
    "qlview --png OUT.png FILE",
    R"(Shows ANSI bulletins (CP437 text with ANSI.SYS escape sequences) as a DOS
caller's terminal draws them, on an 80-column page.
)",
    kReads,
    R"(Files:
  FILE                 read only; the only file written is the picture that
                       --png names
)",
    R"(Exit status:
  0   every file drawn
  1   a file could not be read or drawn, or --png is not built in
  64  usage
)"};

enum class Form { kTerminal, kPlain, kHtml, kPng };

struct Options {
  Form form = Form::kTerminal;
  std::optional<bool> colour;  // unset: when standard output is a terminal
  std::optional<std::string> title;
  std::string pngPath;
  std::vector<std::string> files;
};

// The options, or the status to end with at once.
struct Request {
  Options options;
  std::optional<int> exitNow;
};

void Print(std::FILE* to, std::string_view text) { std::fwrite(text.data(), 1, text.size(), to); }

// The form asked for and its files, checked together once every option is read.
std::optional<std::string_view> WrongForm(const Options& o, int forms) {
  if (forms > 1) return "--plain, --html and --png go one at a time";
  if (o.files.empty()) return "no FILE given";
  if ((o.form == Form::kHtml || o.form == Form::kPng) && o.files.size() != 1)
    return o.form == Form::kHtml ? "--html draws one FILE" : "--png draws one FILE";
  if (o.title && o.form != Form::kHtml) return "--title goes with --html";
  return std::nullopt;
}

Request ReadCommandLine(int argc, char** argv) {
  Request request;
  Options& o = request.options;
  int forms = 0;
  auto form = [&](Form f) {
    return [&o, &forms, f](std::string_view) {
      o.form = f;
      ++forms;
      return true;
    };
  };
  auto colour = [&o](std::string_view when) {
    if (when == "always")
      o.colour = true;
    else if (when == "never")
      o.colour = false;
    else if (when == "auto")
      o.colour.reset();
    else
      return false;
    return true;
  };
  const CommandOption options[] = {
      {"--plain", form(Form::kPlain)},
      {"--html", form(Form::kHtml)},
      {"--color", colour, "--color takes auto, always or never"},
      {"--colour", colour, "--color takes auto, always or never"},
      {"--title",
       [&o](std::string_view text) {
         o.title = std::string(text);
         return true;
       },
       "--title needs a text"},
      {"--png",
       [&](std::string_view path) {
         if (path.empty()) return false;
         o.pngPath = path;
         o.form = Form::kPng;
         ++forms;
         return true;
       },
       "--png needs the name of the picture to write"},
  };
  CommandLine line =
      ParseCommandLine(argc, argv, kHelp, 0, static_cast<std::size_t>(argc), options);
  request.exitNow = line.exitStatus;
  if (request.exitNow) return request;
  o.files = std::move(line.operands);
  if (const std::optional<std::string_view> wrong = WrongForm(o, forms))
    request.exitNow = ReportUsageError(kHelp, *wrong);
  return request;
}

// A file name as shown on the terminal: a control byte in it shows as "?".
std::string ShownName(std::string_view name) {
  std::string shown(name);
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return shown;
}

void ReportFileError(std::string_view message, const std::string& file) {
  std::fprintf(stderr, "qlview: %.*s: %s\n", static_cast<int>(message.size()), message.data(),
               ShownName(file).c_str());
}

// What the file layer reports, in the words qlview uses: the system's
// reason, or that the name is not a regular file.
void ReportFileError(const DosError& error, const std::string& file) {
  ReportFileError(
      error.systemError() != 0 ? std::strerror(error.systemError()) : "Not a regular file", file);
}

// The whole file, which must be a regular one; bounded by its size at the open.
std::optional<std::string> ReadWholeFile(const RunContext& context, const std::string& name) {
  try {
    struct stat st {};
    const UniqueFd fd = OpenRegularFile(context, name, O_RDONLY, st);
    if (st.st_size > kMaxFileSize) {
      ReportFileError("File too large (over 16 MiB)", name);
      return std::nullopt;
    }
    // A file that shrank since the open: what is there is drawn.
    return ReadOpenedFile(fd.get(), st, name);
  } catch (const DosError& e) {
    ReportFileError(e, name);
    return std::nullopt;
  }
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---- the picture -----------------------------------------------------------

#ifdef QUILLET_HAVE_ANSILOVE
// Writes `bytes` to `path` through a scratch file beside it, renamed over it
// once complete, so a web server never sends half a picture.
bool WritePicture(const RunContext& context, const std::string& path, const std::uint8_t* bytes,
                  std::size_t size) {
  try {
    // qlview has no working directory: every picture is an outside file.
    ReplaceOutsideFileAtomically(*OutsideFile::Classify(context, std::filesystem::path(path)),
                                 std::string_view(reinterpret_cast<const char*>(bytes), size),
                                 ScratchMode::kOfNewFile);
    return true;
  } catch (const DosError& e) {
    ReportFileError(e, path);
    return false;
  }
}

// The library draws the page, not the file: a file's cursor moves could ask
// it for a picture of any height, and the page holds at most 1000 rows.
bool DrawPicture(const RunContext& context, const AnsiPage& page, const std::string& file,
                 const std::string& pngPath) {
  const std::string text = PageAnsi(page);
  if (text.empty()) {
    ReportFileError("Nothing to draw", file);
    return false;
  }
  ansilove_ctx ctx;
  ansilove_options options;
  if (ansilove_init(&ctx, &options) != 0) {
    ReportFileError("The picture library failed to start", file);
    return false;
  }
  // The library unmaps its buffer when done, so it gets a mapping of its own.
  void* map =
      ::mmap(nullptr, text.size(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) {
    ReportFileError(std::strerror(errno), file);
    return false;
  }
  std::memcpy(map, text.data(), text.size());
  ctx.buffer = static_cast<std::uint8_t*>(map);
  ctx.maplen = ctx.length = text.size();
  options.font = ANSILOVE_FONT_CP437;
  options.bits = 8;
  options.columns = AnsiPage::kCols;
  options.icecolors = true;  // bright backgrounds come as blink
  bool ok = ansilove_ansi(&ctx, &options) == 0;
  if (!ok) {
    ReportFileError(ansilove_error(&ctx), file);
  } else {
    ok = WritePicture(context, pngPath, ctx.png.buffer, static_cast<std::size_t>(ctx.png.length));
  }
  ansilove_clean(&ctx);
  return ok;
}
#else
bool DrawPicture(const RunContext&, const AnsiPage&, const std::string&, const std::string&) {
  std::fprintf(stderr,
               "qlview: --png is not available: this qlview was built without libansilove\n");
  return false;
}
#endif

// TERM names a terminal that takes colour sequences, as ls and grep read it.
bool TermTakesColour() {
  const char* term = ReadEnvironment("TERM");
  return term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

int Run(const RunContext& context, const Options& o) {
  const bool onTerminal = ::isatty(STDOUT_FILENO) == 1;
  const bool colour = o.form == Form::kTerminal &&
                      o.colour.value_or(onTerminal && !NoColourAsked() && TermTakesColour());
  // Only a terminal is sent its locale's character set; a file or a pipe
  // always gets UTF-8.
  TerminalCharset charset = TerminalCharset::kUtf8;
  if (o.form == Form::kTerminal || o.form == Form::kPlain) {
    try {
      if (onTerminal) charset = ChooseTerminalCharset();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "qlview: %s\n", e.what());
      return dynamic_cast<const BadCharsetSetting*>(&e) ? kExitUsage : kExitFailed;
    }
  }
  int status = kExitDrawn;
  for (const std::string& file : o.files) {
    const std::optional<std::string> bytes = ReadWholeFile(context, file);
    if (!bytes) {
      status = kExitFailed;
      continue;
    }
    const AnsiPage page = DrawAnsiFile(*bytes);
    switch (o.form) {
      case Form::kTerminal:
      case Form::kPlain: Print(stdout, PageText(page, colour, charset)); break;
      case Form::kHtml: Print(stdout, PageHtml(page, o.title.value_or(BaseName(file)))); break;
      case Form::kPng:
        if (!DrawPicture(context, page, file, o.pngPath)) status = kExitFailed;
        break;
    }
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "qlview: %s: standard output\n", std::strerror(errno));
    status = kExitFailed;
  }
  return status;
}

}  // namespace
}  // namespace quillet

int main(int argc, char** argv) {
  const quillet::Request request = quillet::ReadCommandLine(argc, argv);
  if (request.exitNow) return *request.exitNow;
  const quillet::RunContext context = quillet::RunWithoutWorkingDirectory("qlview");
  return quillet::Run(context, request.options);
}
