// The Windows pieces in process, under Wine: the window the GDI backend makes, the clock that
// Wine guards, and the program file's resources.

#include "time_server.h"  // Windows Sockets, before windows.h

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/mainform.h"
#include "app/version.h"
#include "fake_system.h"
#include "forms/application.h"
#include "platform/win32/clock.h"
#include "platform/win32/formats.h"
#include "platform/win32/line_fonts.h"
#include "platform/win32/sockets.h"
#include "platform/win32/text.h"
#include "platform/win32/window_backend.h"
#include "sandbox_check.h"
#include "sync/datetime.h"
#include "sync/datetime_text.h"

namespace {

constexpr std::int64_t kUnixEpochSince1900 = 2208988800;

std::vector<unsigned char> CountBytes(std::uint32_t count) {
  return {static_cast<unsigned char>(count >> 24), static_cast<unsigned char>(count >> 16),
          static_cast<unsigned char>(count >> 8), static_cast<unsigned char>(count)};
}

// The server's count for the current second.
std::uint32_t CountForNow() {
  using namespace std::chrono;
  const auto s = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
  return static_cast<std::uint32_t>(s + kUnixEpochSince1900);
}

struct WindowsStart {
  std::unique_ptr<FormBackend> backend = MakeWin32Backend();
  WindowSystem windows{*backend};
  std::unique_ptr<RunSystem> system;
  std::unique_ptr<TApplication> application;
  TMainForm* form = nullptr;

  explicit WindowsStart(std::vector<std::string> params) {
    system = std::make_unique<RunSystem>(
        RunSystem{{WinsockSocketApi(), WindowsTickCounter(), WindowsZoneInformation()},
                  WindowsLocalClock(),
                  WindowsMonotonicClock(),
                  WindowsFormatSettings(),
                  TimeServer(params)});
    application = std::make_unique<TApplication>(windows);
    application->SetTitle("Chronavo...");
    form = &application->CreateForm<TMainForm>(*system);
  }
};

HWND NotificationWindow() {
  return FindWindowA("ChronavoForm", nullptr);
}

// The real window system with fakes for everything else: no network, no clock. The window is
// shown. By default the run is the worked example, in formats of the core's own; arrange changes
// the fakes before it runs.
struct FakedStart {
  FakeSockets sockets;
  FakeCounter counter;
  FakeZone zone;
  FakeClock clock;
  StillMonotonic monotonic;
  RunSystem system{{sockets, counter, zone}, clock, monotonic, FormatSettings{}, {}};
  const std::unique_ptr<FormBackend> backend = MakeWin32Backend();
  WindowSystem windows{*backend};
  std::unique_ptr<TApplication> application = std::make_unique<TApplication>(windows);
  TMainForm* form = nullptr;

  explicit FakedStart(const std::function<void(FakedStart&)>& arrange = {}) {
    sockets.script = FakeSockets::Answer(kMarch15Count);
    zone.offset = 3600;
    clock.now = {March15At(13, 0, 2, 400), 3600};
    if (arrange) arrange(*this);
    application->SetTitle("Chronavo...");
    form = &application->CreateForm<TMainForm>(system);
    form->Show();
  }
};

TEST(Win32Window, TheFormsWindowGoesWithTheForm) {
  FakedStart start;
  HWND window = NotificationWindow();
  ASSERT_TRUE(IsWindow(window));

  // The program's end: the application and its form go first, the window system after.
  start.application.reset();
  EXPECT_FALSE(IsWindow(window));
}

// The window's class takes double clicks, so a second press soon after a first comes as
// WM_LBUTTONDBLCLK. A first press that made no click (released on another line) must not cost the
// second its click.
TEST(Win32Window, ASecondPressIsAClickEvenAsADoubleClick) {
  FakedStart start;
  HWND window = NotificationWindow();
  const TMainForm& form = *start.form;
  SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(84, 21));  // the middle line
  SendMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(84, 7));              // released on the top
  EXPECT_FALSE(form.ScrollTimer->Enabled());
  SendMessageA(window, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(84, 21));
  SendMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(84, 21));
  EXPECT_TRUE(form.ScrollTimer->Enabled());
}

// A screen reader names a window by its text: the popup's is its lines, and follows them, each
// change announced; the application window keeps the title, the taskbar button's label.
HWND namedWindow = nullptr;
int nameChanges = 0;
void CALLBACK NameChanged(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG, DWORD, DWORD) {
  if (window == namedWindow && object == OBJID_WINDOW) ++nameChanges;
}

std::string TextOf(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return Utf8FromWide(text);
}

TEST(Win32Window, ThePopupsTextIsItsLines) {
  FakedStart start;
  namedWindow = NotificationWindow();
  EXPECT_EQ(TextOf(namedWindow), "old: 15.03.2024 13:00:02, slow: 02sec, new: 15.03.2024 13:00:05");
  EXPECT_EQ(TextOf(GetWindow(namedWindow, GW_OWNER)), "Chronavo...");

  HWINEVENTHOOK hook =
      SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE, nullptr, &NameChanged,
                      GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
  ASSERT_NE(hook, nullptr);
  nameChanges = 0;
  start.form->sync_clientdiff->SetCaption("Error while setting time!");
  start.form->sync_olddatetime->SetCaption("");
  start.form->sync_serverdatetime->SetCaption("");
  // Out-of-context events come as messages.
  for (const DWORD end = GetTickCount() + 500; GetTickCount() < end && nameChanges < 3;) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    Sleep(10);
  }
  UnhookWinEvent(hook);
  EXPECT_EQ(TextOf(namedWindow), "Error while setting time!");
  EXPECT_EQ(nameChanges, 3);
}

// The offset line is the clock's error across a change of summer time too: Berlin's clock 2.4 s
// slow in its last second of summer time, the server's answer a second after the change.
TEST(Win32Window, TheOffsetLineIsTheClocksErrorAcrossAChangeOfSummerTime) {
  static constexpr UnixSeconds kSummerEnds = 1792890000;  // 25 October 2026 01:00 UTC
  FakedStart start([](FakedStart& s) {
    s.zone.offset = 7200;
    s.zone.changesAt = kSummerEnds;
    s.zone.offsetAfterChange = 3600;
    s.sockets.script = FakeSockets::Answer(CountBytes(kSummerEnds + 1 + kUnixEpochSince1900));
    s.clock.now = {{.Year = 2026,
                    .Month = 10,
                    .Day = 25,
                    .Hour = 2,
                    .Minute = 59,
                    .Second = 58,
                    .Milliseconds = 600},
                   7200};
    s.system.formats.ShortDatePattern = "dd/MM/yyyy";
  });
  EXPECT_EQ(TextOf(NotificationWindow()),
            "old: 25.10.2026 02:59:58, slow: 02sec, new: 25.10.2026 02:00:01");
}

TEST(Win32Window, WhileTheErrorBoxIsOpenTheWindowTakesNoInput) {
  FakedStart start;
  HWND window = NotificationWindow();
  ASSERT_TRUE(IsWindowEnabled(window));

  // A user who looks while the box is open, then presses OK.
  bool enabledWhileOpen = true;
  bool boxSeen = false;
  std::thread user([&] {
    for (int i = 0; i < 500 && !boxSeen; ++i) {
      if (HWND box = FindWindowA("#32770", "Chronavo...")) {
        boxSeen = true;
        enabledWhileOpen = IsWindowEnabled(window);
        PostMessageA(box, WM_COMMAND, IDOK, 0);
      }
      Sleep(10);
    }
  });
  start.application->ShowException(std::runtime_error("Zeitüberschreitung beim Lesen"));
  user.join();
  EXPECT_TRUE(boxSeen);
  EXPECT_FALSE(enabledWhileOpen);
  EXPECT_TRUE(IsWindowEnabled(window));
}

TEST(Win32Window, IsALayeredTopmostPopupAtTheCorner) {
  if (!InSandbox()) GTEST_SKIP() << "sets the clock: run in tests/sandbox";
  LoopbackTimeServer server({LoopbackTimeServer::Now(), LoopbackTimeServer::Close()}, 37);
  WindowsStart run({"127.0.0.1"});
  HWND window = NotificationWindow();
  ASSERT_NE(window, nullptr);
  RECT bounds;
  GetWindowRect(window, &bounds);
  EXPECT_EQ(bounds.left, GetSystemMetrics(SM_CXSCREEN) - 169);
  EXPECT_EQ(bounds.top, 0);
  EXPECT_EQ(bounds.right - bounds.left, 169);
  EXPECT_EQ(bounds.bottom - bounds.top, 42);
  const LONG_PTR style = GetWindowLongPtrA(window, GWL_STYLE);
  const LONG_PTR exStyle = GetWindowLongPtrA(window, GWL_EXSTYLE);
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_FALSE(style & WS_CAPTION);
  EXPECT_TRUE(exStyle & WS_EX_LAYERED);
  EXPECT_TRUE(exStyle & WS_EX_TOPMOST);
  EXPECT_FALSE(IsWindowVisible(window));
  BYTE alpha = 0;
  DWORD flags = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(window, nullptr, &alpha, &flags));
  EXPECT_EQ(alpha, 120);
  EXPECT_TRUE(flags & LWA_ALPHA);
  // Owned by the application's window, which carries the title.
  HWND owner = GetWindow(window, GW_OWNER);
  char title[64] = {};
  GetWindowTextA(owner, title, sizeof title);
  EXPECT_STREQ(title, "Chronavo...");

  // Wine lets a set of less than half a second pass: the run ends as after a real set.
  EXPECT_EQ(run.form->sync_clientdiff->Caption(), "+/- 0 sec");
  EXPECT_EQ(run.form->sync_olddatetime->Caption().rfind("old: ", 0), 0u);
  EXPECT_EQ(run.form->sync_serverdatetime->Caption().rfind("new: ", 0), 0u);

  // A click on the middle line, as the system delivers it, starts the slide; the loop ends with
  // the close.
  run.form->Show();
  EXPECT_TRUE(IsWindowVisible(window));
  SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(84, 21));
  SendMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(84, 21));
  EXPECT_TRUE(run.form->ScrollTimer->Enabled());
  run.backend->RunLoop();
  GetWindowRect(window, &bounds);
  EXPECT_EQ(bounds.left, GetSystemMetrics(SM_CXSCREEN) + 1);
  GetLayeredWindowAttributes(window, nullptr, &alpha, &flags);
  EXPECT_EQ(alpha, 0);
}

TEST(Win32Window, AServerTimeFarFromTheClockIsRefused) {
  if (!InSandbox()) GTEST_SKIP() << "sets the clock: run in tests/sandbox";
  const std::uint32_t dayAgo = CountForNow() - 86400;
  LoopbackTimeServer server(
      {LoopbackTimeServer::Send(CountBytes(dayAgo)), LoopbackTimeServer::Close()}, 37);
  WindowsStart run({"127.0.0.1"});
  EXPECT_EQ(run.form->sync_clientdiff->Caption(), "Error while setting time!");
  EXPECT_EQ(run.form->sync_olddatetime->Caption(), "");
  EXPECT_TRUE(run.form->QuitTimer->Enabled());
}

// The Windows Sockets codes themselves, from the system's own layer.
TEST(Win32Window, SocketErrorsCarryTheSystemsCodes) {
  FakeZone zone;
  TIdTime client(nullptr, {WinsockSocketApi(), WindowsTickCounter(), zone});
  client.Host = "127.0.0.1";
  client.Port = RefusingPort();
  try {
    client.ReadServerSeconds();
    ADD_FAILURE() << "nothing raised";
  } catch (const EIdSocketError& e) {
    EXPECT_EQ(e.LastError, 10061);
  }
  client.Host = "no-such-host.invalid";
  try {
    client.ReadServerSeconds();
    ADD_FAILURE() << "nothing raised";
  } catch (const EIdSocketError& e) {
    EXPECT_EQ(e.LastError, 11001);
  }
}

// Berlin: the test runs with TZ=Europe/Berlin, which Wine takes as the Windows zone. The offset
// of each moment is the zone's rule for that date, whatever the offset of today.
TEST(Win32Zone, TheOffsetFollowsTheZonesRuleForEachDate) {
  struct {
    const char* when;
    UnixSeconds moment;
    std::int32_t offset;
  } const cases[] = {
      {"10 January 2026 12:00 UTC", 1768046400, 3600},
      {"1 July 2026 12:00 UTC", 1782907200, 7200},
      {"29 March 2026 00:59:59 UTC, winter time's last second", 1774745999, 3600},
      {"29 March 2026 01:00 UTC, summer time's first", 1774746000, 7200},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WindowsZoneInformation().OffsetAt(c.moment), c.offset) << c.when;
  }
  using namespace std::chrono;
  const LocalTime reading = WindowsLocalClock().GetLocalTime();
  const auto now = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
  EXPECT_EQ(reading.utcOffset, WindowsZoneInformation().OffsetAt(now));
}

// A target is set as the moment it names with its offset: fields an hour ahead in an offset an
// hour further east are this very moment, which Wine lets pass (it refuses any step of half a
// second or more, so a set an hour off would fail).
TEST(Win32Zone, ASetTakesTheTargetsOwnOffset) {
  if (!InSandbox()) GTEST_SKIP() << "sets the clock: run in tests/sandbox";
  const LocalTime reading = WindowsLocalClock().GetLocalTime();
  const LocalTime sameMomentFurtherEast{
      DateTimeToSystemTime(SystemTimeToDateTime(reading.fields) + 1.0 / 24),
      reading.utcOffset + 3600};
  EXPECT_TRUE(WindowsLocalClock().SetLocalTime(sameMomentFurtherEast, reading));
  const LocalTime anHourOff{sameMomentFurtherEast.fields, reading.utcOffset};
  EXPECT_FALSE(WindowsLocalClock().SetLocalTime(anHourOff, reading));
}

std::string ExePath() {
  std::string path = "Z:" CHRONAVO_EXE;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

std::string VersionString(const std::vector<char>& block, const char* name) {
  char* value = nullptr;
  UINT length = 0;
  const std::string query = std::string("\\StringFileInfo\\040704E4\\") + name;
  if (!VerQueryValueA(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length)) {
    return "(missing)";
  }
  return std::string(value, length > 0 ? length - 1 : 0);
}

TEST(Win32Resources, VersionRecord) {
  const std::string exe = ExePath();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(exe.c_str(), &ignored);
  ASSERT_GT(size, 0u) << exe;
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoA(exe.c_str(), 0, size, block.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  constexpr DWORD kHigh = (CHRONAVO_VERSION_MAJOR << 16) | CHRONAVO_VERSION_MINOR;
  constexpr DWORD kLow = (CHRONAVO_VERSION_PATCH << 16) | CHRONAVO_VERSION_TWEAK;
  EXPECT_EQ(fixed->dwFileVersionMS, kHigh);
  EXPECT_EQ(fixed->dwFileVersionLS, kLow);
  EXPECT_EQ(fixed->dwProductVersionMS, kHigh);
  EXPECT_EQ(fixed->dwProductVersionLS, kLow);
  EXPECT_EQ(fixed->dwFileFlags, 0u);
  EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&translation), &length));
  EXPECT_EQ(translation[0], 1031);
  EXPECT_EQ(translation[1], 1252);
  EXPECT_EQ(VersionString(block, "FileVersion"), CHRONAVO_VERSION);
  EXPECT_EQ(VersionString(block, "ProductVersion"), CHRONAVO_VERSION);
  EXPECT_EQ(VersionString(block, "Comments"),
            "Als Parameter kann man einen anderen Timeserver angeben.");
  EXPECT_EQ(VersionString(block, "LegalCopyright"), "Copyright (c) 2026 the Chronavo developers");
  EXPECT_EQ(VersionString(block, "CompanyName"), "The Chronavo developers");
}

#pragma pack(push, 2)
struct IconGroupEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bitsPerPixel;
  DWORD bytes;
  WORD id;
};
struct IconGroup {
  WORD reserved, type, count;
  IconGroupEntry entries[1];
};
#pragma pack(pop)

TEST(Win32Resources, OneIconOf32By32In16ColoursAndAManifest) {
  HMODULE exe = LoadLibraryExA(ExePath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(exe, nullptr);
  HRSRC found = FindResourceA(exe, "MAINICON", MAKEINTRESOURCEA(14));  // RT_GROUP_ICON
  ASSERT_NE(found, nullptr);
  const auto* group = static_cast<const IconGroup*>(LockResource(LoadResource(exe, found)));
  ASSERT_EQ(group->count, 1);
  EXPECT_EQ(group->entries[0].width, 32);
  EXPECT_EQ(group->entries[0].height, 32);
  EXPECT_EQ(group->entries[0].colours, 16);

  HRSRC manifest = FindResourceA(exe, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));  // RT_MANIFEST
  ASSERT_NE(manifest, nullptr);
  const std::string text(static_cast<const char*>(LockResource(LoadResource(exe, manifest))),
                         SizeofResource(exe, manifest));
  EXPECT_NE(text.find("level=\"asInvoker\""), std::string::npos);
  EXPECT_NE(text.find("<dpiAware"), std::string::npos);
  FreeLibrary(exe);
}

// The user's locale as Windows gives it: German, which tests/wine-session gives Wine.
TEST(Win32Formats, ComeFromTheUsersLocale) {
  const FormatSettings formats = WindowsFormatSettings();
  // Day, month and year, in that order, each separator marked as "/" (Wine's German pattern is
  // "d.M.yyyy", Windows' "dd.MM.yyyy").
  EXPECT_EQ(formats.DateSeparator, ".");
  const std::string& pattern = formats.ShortDatePattern;
  EXPECT_EQ(pattern.find('.'), std::string::npos) << pattern;
  EXPECT_LT(pattern.find('d'), pattern.find('/')) << pattern;
  EXPECT_LT(pattern.find('/'), pattern.find('M')) << pattern;
  EXPECT_LT(pattern.rfind('/'), pattern.find("yyyy")) << pattern;
  EXPECT_EQ(formats.TimeSeparator, ":");
  EXPECT_EQ(formats.SecondsSeparator, ":");
  EXPECT_EQ(formats.TimeSuffix, "");
  EXPECT_TRUE(formats.HourLeadingZero);
  EXPECT_FALSE(formats.TwelveHour);
}

// Short date patterns with names of days and months, in German and in English as Wine's locale
// data give them: the core's own formatting, where the system's gives nothing.
TEST(Win32Formats, NamesOfDaysAndMonthsComeFromTheLocale) {
  constexpr unsigned long kGerman = 0x0407, kEnglish = 0x0409;
  const double friday = SystemTimeToDateTime({.Year = 2024, .Month = 3, .Day = 15});
  struct {
    unsigned long locale;
    const char* pattern;
    const char* text;
  } const cases[] = {
      {kGerman, "dd-MMM-yy", "15-M\xC3\xA4r-24"},
      {kEnglish, "dd-MMM-yy", "15-Mar-24"},
      {kGerman, "dddd, d. MMMM yyyy", "Freitag, 15. M\xC3\xA4rz 2024"},
      {kEnglish, "dddd, MMMM d, yyyy", "Friday, March 15, 2024"},
      {kEnglish, "ddd d/M/y", "Fri 15.3.24"},
  };
  for (const auto& c : cases) {
    FormatSettings formats = WindowsFormatSettings(c.locale);
    formats.ShortDatePattern = c.pattern;
    formats.DateSeparator = ".";
    formats.SystemDateText = nullptr;
    EXPECT_EQ(DateText(friday, formats), c.text) << c.pattern;
  }
}

// The user's regional settings, changed for one test as the control panel changes them
// (SetLocaleInfoW), and put back as they were however the test ends.
class RegionalSettings {
 public:
  RegionalSettings() = default;
  RegionalSettings(const RegionalSettings&) = delete;
  RegionalSettings& operator=(const RegionalSettings&) = delete;
  ~RegionalSettings() {
    for (const auto& [item, before] : before_) SetLocaleInfoW(kUsersLocale, item, before.c_str());
  }
  void Set(LCTYPE item, const wchar_t* value) {
    if (!before_.contains(item)) {
      wchar_t text[80] = {};
      GetLocaleInfoW(kUsersLocale, item, text, 80);
      before_[item] = text;
    }
    ASSERT_TRUE(SetLocaleInfoW(kUsersLocale, item, value)) << item;
  }

 private:
  std::map<LCTYPE, std::wstring> before_;
};

// Under the code page a test run names (CHRONAVO_CODE_PAGE: 932 for Japanese), or any.
void ExpectTheCodePageOfTheRun() {
  if (const char* codePage = std::getenv("CHRONAVO_CODE_PAGE")) {
    ASSERT_EQ(GetACP(), static_cast<UINT>(std::atoi(codePage)));
  }
}

// Text that no ANSI code page holds whole, in the user's settings: a Japanese date and PM text.
// The popup's text, which a screen reader reads, has them whole, under any code page.
TEST(Win32Text, RegionalTextsComeWhole) {
  ExpectTheCodePageOfTheRun();
  RegionalSettings settings;
  settings.Set(LOCALE_SSHORTDATE, L"yyyy'\u5E74'M'\u6708'd'\u65E5'");  // yyyy'年'M'月'd'日'
  settings.Set(LOCALE_STIMEFORMAT, L"tt h:mm:ss");
  settings.Set(LOCALE_S1159, L"\u5348\u524D");  // 午前
  settings.Set(LOCALE_S2359, L"\u5348\u5F8C");  // 午後
  FakedStart start([](FakedStart& s) { s.system.formats = WindowsFormatSettings(); });
  EXPECT_EQ(TextOf(NotificationWindow()),
            "old: 2024年3月15日 午後 1:00:02, slow: 02sec, new: 2024年3月15日 午後 1:00:05");
}

// The window's font, as the form gives it, at its character height on a 96 ppi screen.
const TFont kLineFont = {.Name = "MS Sans Serif", .Height = -11, .Bold = true, .Color = 0xFFFFFF};
constexpr int kLineHeight = 11;
const std::wstring kAfternoon = L"\u5348\u5F8C";  // 午後

BYTE CharsetOf(HFONT font) {
  LOGFONTW described{};
  GetObjectW(font, sizeof described, &described);
  return described.lfCharSet;
}

// A device context of its own, for measuring and drawing off screen.
struct MemoryDc {
  HDC dc = CreateCompatibleDC(nullptr);
  ~MemoryDc() { DeleteDC(dc); }
};

// Which font a line is drawn in, where a stand-in for the system's check says which character
// sets' fonts show it: the window's own font where it does; else the user's script first, then
// the others in their order, and the first that shows the line wins, its font made with that
// script's character set (a font of DEFAULT_CHARSET may be any face).
TEST(Win32LineFonts, ALineGoesToTheFirstFontThatShowsItTheUsersScriptFirst) {
  struct {
    const char* name;
    UINT codePage;
    std::set<BYTE> showing;
    BYTE chosen;
  } const cases[] = {
      {"the window's own font shows it", 1252, {DEFAULT_CHARSET, ANSI_CHARSET}, DEFAULT_CHARSET},
      {"午後 under 1252", 1252, {SHIFTJIS_CHARSET, GB2312_CHARSET}, SHIFTJIS_CHARSET},
      {"午後 under 936", 936, {SHIFTJIS_CHARSET, GB2312_CHARSET}, GB2312_CHARSET},
      {"the user's script shows it", 1252, {ANSI_CHARSET, SHIFTJIS_CHARSET}, ANSI_CHARSET},
      {"the first of the others", 1252, {CHINESEBIG5_CHARSET, HANGUL_CHARSET}, HANGUL_CHARSET},
      {"no font shows it", 1252, {}, DEFAULT_CHARSET},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> tried;
    LineFonts fonts(kLineFont, kLineHeight, c.codePage, [&](HDC dc, const std::wstring& text) {
      EXPECT_EQ(text, kAfternoon);
      const BYTE charset = CharsetOf(static_cast<HFONT>(GetCurrentObject(dc, OBJ_FONT)));
      tried.push_back(charset);
      return c.showing.contains(charset);
    });
    MemoryDc memory;
    const HFONT chosen = fonts.For(memory.dc, kAfternoon);
    EXPECT_EQ(CharsetOf(chosen), c.chosen);
    EXPECT_EQ(chosen == fonts.Own(), c.chosen == DEFAULT_CHARSET);
    EXPECT_EQ(tried.front(), DEFAULT_CHARSET);  // the window's own font first
    // Each script at most once, the user's included.
    EXPECT_EQ(std::set<BYTE>(tried.begin() + 1, tried.end()).size(), tried.size() - 1);
  }
}

// The system's check: the window's own face has no glyph for 午後 and says so (GDI marks a
// missing glyph 0xFFFF; 0 is a face's own glyph of a box), a face of the Japanese script has both.
TEST(Win32LineFonts, TheSystemsCheckSeesAMissingGlyph) {
  LineFonts fonts(kLineFont, kLineHeight, 1252);
  MemoryDc memory;
  const HGDIOBJ previous = SelectObject(memory.dc, fonts.Own());
  EXPECT_TRUE(ShowsWhole(memory.dc, L"old: 15.03.2024 13:00:02"));
  EXPECT_FALSE(ShowsWhole(memory.dc, kAfternoon));
  SelectObject(memory.dc, fonts.For(memory.dc, kAfternoon));
  EXPECT_TRUE(ShowsWhole(memory.dc, kAfternoon));
  SelectObject(memory.dc, previous);
}

// The pixels of text drawn by draw into a bitmap of the line's size, white on black.
std::vector<COLORREF> Drawn(const std::function<void(HDC, RECT)>& draw) {
  constexpr int kWidth = 169, kHeight = 14;
  MemoryDc memory;
  HDC screen = GetDC(nullptr);
  const HBITMAP bitmap = CreateCompatibleBitmap(screen, kWidth, kHeight);
  ReleaseDC(nullptr, screen);
  const HGDIOBJ previous = SelectObject(memory.dc, bitmap);
  RECT box{0, 0, kWidth, kHeight};
  FillRect(memory.dc, &box, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  SetTextColor(memory.dc, RGB(255, 255, 255));
  SetBkMode(memory.dc, TRANSPARENT);
  draw(memory.dc, box);
  std::vector<COLORREF> pixels;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) pixels.push_back(GetPixel(memory.dc, x, y));
  }
  SelectObject(memory.dc, previous);
  DeleteObject(bitmap);
  return pixels;
}

// A line is drawn in the font chosen for it, not in the one that was selected before: under code
// page 1252, 午後 in a face of a CJK script, which draws it otherwise than the window's own.
TEST(Win32LineFonts, ALineIsDrawnInItsOwnFont) {
  LineFonts fonts(kLineFont, kLineHeight, 1252);
  const auto inFont = [&](HFONT font) {
    return Drawn([&](HDC dc, RECT box) {
      const HGDIOBJ previous = SelectObject(dc, font);
      DrawTextW(dc, kAfternoon.c_str(), static_cast<int>(kAfternoon.size()), &box,
                DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
      SelectObject(dc, previous);
    });
  };
  MemoryDc memory;
  const HFONT chosen = fonts.For(memory.dc, kAfternoon);
  EXPECT_NE(CharsetOf(chosen), DEFAULT_CHARSET);
  const std::vector<COLORREF> ownFontDraws = inFont(fonts.Own());
  const std::vector<COLORREF> chosenFontDraws = inFont(chosen);
  ASSERT_NE(chosenFontDraws, ownFontDraws);
  EXPECT_EQ(Drawn([&](HDC dc, RECT box) {
              SelectObject(dc, fonts.Own());
              fonts.Draw(dc, kAfternoon, box);
            }),
            chosenFontDraws);
}

// The date is the system's to write, in the user's calendar (a Thai user's year is 2569, a
// Japanese era's user reads its era): the user's pattern reaches the system's formatter, which
// writes an era's name where the pattern asks for one (gg). Wine writes every calendar as the
// Gregorian, so a test here shows only that the pattern goes to the system and the Gregorian
// dates stay as they were (the other tests of the texts).
TEST(Win32Formats, TheDateIsTheSystemsToWriteInTheUsersCalendar) {
  RegionalSettings settings;
  settings.Set(LOCALE_SSHORTDATE, L"gg yyyy/MM/dd");
  const FormatSettings formats = WindowsFormatSettings();
  const SYSTEMTIME march15{2024, 3, 5, 15, 0, 0, 0, 0};
  wchar_t expected[80] = {};
  ASSERT_NE(GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &march15, nullptr, expected,
                            80, nullptr),
            0);
  const std::string date = DateText(SystemTimeToDateTime(March15At(13, 0, 5, 0)), formats);
  EXPECT_EQ(date, Utf8FromWide(expected));
  EXPECT_EQ(date.find("gg"), std::string::npos) << date;
  EXPECT_NE(date.find("2024/03/15"), std::string::npos) << date;
}

// The error box's German text whole, under any code page.
TEST(Win32Text, TheErrorBoxShowsTheGermanTextWhole) {
  ExpectTheCodePageOfTheRun();
  FakedStart start;
  std::string shown, caption;
  // A user who reads the box once its text is there (the box exists a moment before its text),
  // then presses OK.
  std::thread user([&] {
    for (int i = 0; i < 500 && shown.empty(); ++i) {
      if (HWND box = FindWindowW(L"#32770", nullptr)) {
        wchar_t text[256] = {};
        GetDlgItemTextW(box, 0xFFFF, text, 256);  // the box's static text
        shown = Utf8FromWide(text);
        if (!shown.empty()) {
          GetWindowTextW(box, text, 256);
          caption = Utf8FromWide(text);
          PostMessageW(box, WM_COMMAND, IDOK, 0);
        }
      }
      Sleep(10);
    }
    if (HWND box = FindWindowW(L"#32770", nullptr); shown.empty() && box != nullptr) {
      PostMessageW(box, WM_COMMAND, IDOK, 0);  // a box without text ends the test all the same
    }
  });
  start.application->ShowException(std::runtime_error("Zeitüberschreitung beim Lesen"));
  user.join();
  EXPECT_EQ(shown, "Zeitüberschreitung beim Lesen.");
  EXPECT_EQ(caption, "Chronavo...");
}

// The separator before the seconds is the locale's time separator, wherever it is not ":":
// Finnish writes 13.00.05.
TEST(Win32Formats, TheSecondsFollowTheLocalesTimeSeparator) {
  constexpr unsigned long kFinnish = 0x040B;
  const FormatSettings formats = WindowsFormatSettings(kFinnish);
  EXPECT_EQ(formats.TimeSeparator, ".");
  EXPECT_EQ(formats.SecondsSeparator, ".");
  EXPECT_EQ(TimeText(SystemTimeToDateTime(March15At(13, 0, 5, 0)), formats), "13.00.05");
}

}  // namespace
