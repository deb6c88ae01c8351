#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "engine/metrica.h"
#include "io/atomic_file.h"
#include "io/ini_file.h"
#include "io/settings.h"
#include "io_test_util.h"

namespace velmora::io {
namespace {

using test::ReadBytes;
using test::Succeeded;
using test::TTempDir;
using test::WriteBytes;

mode_t FileMode(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

struct TReadCase {
    const char* name;
    std::string content;
    const char* section;
    const char* key;
    std::optional<std::string> expected;
};

TEST(IniFile, ReadStringMatchesLikeTheProfileFunctions) {
    const TReadCase cases[] = {
        {"plain", "[PARAMS]\nmax-threads=5\n", "PARAMS", "max-threads", "5"},
        {"names ignore case", "[Params]\nMax-Threads=5\n", "PARAMS", "MAX-THREADS", "5"},
        {"bom, crlf, blanks around =", "\xEF\xBB\xBF[PARAMS]\r\n  api-key =  abc \t\r\n", "PARAMS",
         "api-key", "abc"},
        {"value keeps its own =", "[PARAMS]\napi-key=a=b\n", "PARAMS", "api-key", "a=b"},
        {"empty value", "[PARAMS]\napi-key=\n", "PARAMS", "api-key", ""},
        {"no final newline", "[PARAMS]\nlang=en", "PARAMS", "lang", "en"},
        {"first of two keys", "[PARAMS]\nlang=en\nlang=ru\n", "PARAMS", "lang", "en"},
        {"key of another section", "[OTHER]\nlang=en\n[PARAMS]\nx=1\n", "PARAMS", "lang",
         std::nullopt},
        {"commented out", "[PARAMS]\n;lang=en\n#lang=ru\n", "PARAMS", "lang", std::nullopt},
        {"missing section", "lang=en\n", "PARAMS", "lang", std::nullopt},
        {"empty file", "", "PARAMS", "lang", std::nullopt},
    };
    TTempDir dir;
    for (const TReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir.File("t.ini"), c.content);
        EXPECT_EQ(TIniFile(dir.File("t.ini")).ReadString(c.section, c.key), c.expected);
    }
    EXPECT_EQ(TIniFile(dir.File("missing.ini")).ReadString("PARAMS", "lang"), std::nullopt);
}

TEST(IniFile, LongValuesAreCutToTheirFirst2047Characters) {
    TTempDir dir;
    const std::string path = dir.File("t.ini");
    const std::string exact(2047, 'k');
    WriteBytes(path, "[PARAMS]\napi-key=" + exact + "\n");
    EXPECT_EQ(TIniFile(path).ReadString("PARAMS", "api-key"), exact);

    WriteBytes(path, "[PARAMS]\napi-key=" + std::string(3000, 'k') + "\n");
    EXPECT_EQ(TIniFile(path).ReadString("PARAMS", "api-key"), exact);

    // Characters, not bytes: a two-byte letter at the cut stays whole.
    const std::string cyr = std::string(2046, 'a') + "жж";
    WriteBytes(path, "[PARAMS]\napi-key=" + cyr + "\n");
    EXPECT_EQ(TIniFile(path).ReadString("PARAMS", "api-key"), std::string(2046, 'a') + "ж");
}

TEST(IniFile, WriteKeepsEveryOtherLineByteForByte) {
    TTempDir dir;
    const std::string path = dir.File("t.ini");
    const std::string original =
        "\xEF\xBB\xBF; written by hand\r\n"
        "[OTHER]\r\n"
        "api-key = other ; not ours\r\n"
        "\r\n"
        "[Params]\r\n"
        "API-KEY = old\r\n"
        "# a note\r\n"
        "max-threads = 4\r\n"
        "\r\n"
        "[TAIL]\r\n"
        "x=1";
    WriteBytes(path, original);
    TIniFile ini(path);
    ASSERT_TRUE(Succeeded(ini.WriteString("PARAMS", "api-key", "new")));
    ASSERT_TRUE(Succeeded(ini.WriteString("PARAMS", "lang", "en")));
    ASSERT_TRUE(Succeeded(ini.WriteString("EXTRA", "k", "v")));
    EXPECT_EQ(ReadBytes(path),
              "\xEF\xBB\xBF; written by hand\r\n"
              "[OTHER]\r\n"
              "api-key = other ; not ours\r\n"
              "\r\n"
              "[Params]\r\n"
              "api-key=new\r\n"
              "# a note\r\n"
              "max-threads = 4\r\n"
              "lang=en\r\n"
              "\r\n"
              "[TAIL]\r\n"
              "x=1\r\n"
              "[EXTRA]\r\n"
              "k=v\r\n");
    EXPECT_EQ(ini.ReadString("OTHER", "api-key"), "other ; not ours");
    EXPECT_EQ(ini.ReadString("PARAMS", "api-key"), "new");
}

TEST(IniFile, WriteCreatesFileAndSectionWithOwnerOnlyMode) {
    TTempDir dir;
    const std::string path = dir.File("new.ini");
    ASSERT_TRUE(Succeeded(TIniFile(path).WriteString("PARAMS", "lang", "en")));
    EXPECT_EQ(ReadBytes(path), "[PARAMS]\nlang=en\n");
    EXPECT_EQ(FileMode(path), 0600u);

    // A file someone made readable by all loses that at the next write: it holds the key.
    chmod(path.c_str(), 0644);
    ASSERT_TRUE(Succeeded(TIniFile(path).WriteString("PARAMS", "api-key", "secret")));
    EXPECT_EQ(FileMode(path), 0600u);
    EXPECT_EQ(ReadBytes(path), "[PARAMS]\nlang=en\napi-key=secret\n");
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

// The history's place may be a team's database; its password never lands in the file.
TEST(Settings, AHistoryPlaceWithAPasswordIsNotStored) {
    TTempDir dir;
    const std::string path = dir.File("v.ini");
    const struct {
        const char* Place;
        bool Stored;
    } cases[] = {
        {"postgresql://team@db.example/velmora", true},
        {"/home/me/history.sqlite", true},
        {"off", true},
        {"postgresql://team:secret@db.example/velmora", false},
        {"postgres://db.example/velmora?user=team&password=secret", false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Succeeded(TIniFile(path).WriteString("PARAMS", "history", "before")));
        const TResult<> saved = SaveHistoryPlace(path, c.Place);
        EXPECT_EQ(saved.Ok(), c.Stored) << c.Place;
        EXPECT_EQ(ReadBytes(path),
                  std::string("[PARAMS]\nhistory=") + (c.Stored ? c.Place : "before") + "\n");
    }
}

TEST(IniFile, WriteThroughSymlinkReplacesTheTarget) {
    TTempDir dir;
    WriteBytes(dir.File("real.ini"), "[PARAMS]\nlang=ru\n");
    ASSERT_EQ(symlink("real.ini", dir.File("link.ini").c_str()), 0);
    ASSERT_TRUE(Succeeded(TIniFile(dir.File("link.ini")).WriteString("PARAMS", "lang", "en")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.ini")));
    EXPECT_EQ(ReadBytes(dir.File("real.ini")), "[PARAMS]\nlang=en\n");
}

TEST(IniFile, FailedWriteReportsThePathAndChangesNothing) {
    TTempDir dir;
    const std::string inMissingFolder = dir.File("no-such-folder/Velmora.ini");
    const TResult<> failed = TIniFile(inMissingFolder).WriteString("PARAMS", "lang", "en");
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.Error(), "Не удалось записать в " + inMissingFolder);

    // A line break in a value would split the entry and corrupt what follows.
    const std::string path = dir.File("t.ini");
    WriteBytes(path, "[PARAMS]\napi-key=old\n");
    const TResult<> broken = TIniFile(path).WriteString("PARAMS", "api-key", "a\nmax-threads=1");
    EXPECT_FALSE(broken);
    EXPECT_EQ(broken.Error(), "Не удалось записать в " + path);
    EXPECT_EQ(ReadBytes(path), "[PARAMS]\napi-key=old\n");
}

TEST(IniFile, UnwritableFolderFails) {
    if (geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
    TTempDir dir;
    const std::string path = dir.File("Velmora.ini");
    WriteBytes(path, "[PARAMS]\nlang=ru\n");
    chmod(dir.Path().c_str(), 0500);
    const TResult<> failed = TIniFile(path).WriteString("PARAMS", "lang", "en");
    EXPECT_FALSE(failed);
    chmod(dir.Path().c_str(), 0700);
    EXPECT_EQ(failed.Error(), "Не удалось записать в " + path);
    EXPECT_EQ(ReadBytes(path), "[PARAMS]\nlang=ru\n");
}

TEST(IniFile, ReadOnlyFileIsRespected) {
    TTempDir dir;
    const std::string path = dir.File("Velmora.ini");
    WriteBytes(path, "[PARAMS]\nlang=ru\n");
    ASSERT_EQ(chmod(path.c_str(), 0400), 0);
    const TResult<> failed = SaveLang(path, "en");
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.Error(), "Не удалось записать в " + path);
    EXPECT_EQ(ReadBytes(path), "[PARAMS]\nlang=ru\n");
    EXPECT_EQ(FileMode(path), 0400u);
}

TEST(IniFile, StaleTemporaryFilesAreRemovedAtStartUp) {
    TTempDir dir;
    const std::string path = dir.File("Velmora.ini");
    const auto make = [&](const std::string& name, bool old) {
        WriteBytes(dir.File(name), "api-key=secret\n");
        if (!old) return;
        const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};  // 2001
        ASSERT_EQ(utimensat(AT_FDCWD, dir.File(name).c_str(), times, 0), 0);
    };
    const struct {
        std::string name;
        bool old, removed;
    } cases[] = {
        {"Velmora.ini.velmora-tmp-Ab12Cd", true, true},
        {"Velmora.ini.Xy34Zw", true, true},                // named by an earlier version
        {"Velmora.ini.velmora-tmp-Ef56Gh", false, false},  // a save in progress elsewhere
        {"Velmora.ini.bak", true, false},
        {"Velmora.ini.velmora-tmp-toolong1", true, false},
        {"Other.ini.velmora-tmp-Ab12Cd", true, false},
    };
    for (const auto& c : cases) make(c.name, c.old);
    EXPECT_EQ(RemoveStaleTempFiles(path), 2);
    for (const auto& c : cases)
        EXPECT_EQ(std::filesystem::exists(dir.File(c.name)), !c.removed) << c.name;
}

TEST(Settings, EndpointMustBeHttpOrHttps) {
    const struct {
        std::string endpoint, checked;  // checked empty: refused
        bool inClear;
    } cases[] = {
        {"https://www.googleapis.com", "https://www.googleapis.com", false},
        {"HTTPS://proxy.example/psi/", "HTTPS://proxy.example/psi", false},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080", false},
        {"http://localhost:8080", "http://localhost:8080", false},
        {"http://[::1]:8080", "http://[::1]:8080", false},
        {"http://proxy.example", "http://proxy.example", true},
        {"http://127.0.0.1@evil.example", "http://127.0.0.1@evil.example", true},
        {"dict://127.0.0.1:2628/#", "", false},
        {"file:///etc/passwd#", "", false},
        {"gopher://x", "", false},
        {"https://", "", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        TResult<std::string> r = CheckEndpoint(c.endpoint);
        if (c.checked.empty()) {
            EXPECT_FALSE(r) << c.endpoint;
            EXPECT_EQ(r.Error(),
                      "Адрес сервиса должен начинаться с http:// или https://: " + c.endpoint);
        } else {
            EXPECT_EQ(r ? *r : r.Error(), c.checked);
        }
        EXPECT_EQ(EndpointSendsKeyInClear(c.endpoint), c.inClear) << c.endpoint;
    }
}

TEST(Settings, ParseIniInt) {
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        {"10", 10},
        {"0x10", 16},
        {"0X1f", 31},
        {"$10", 16},
        {"$ff", 255},
        {"+7", 7},
        {"-12", -12},
        {"-0x10", -16},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"", -1},
        {"abc", -1},
        {"12abc", -1},
        {"1 2", -1},
        {"0x", -1},
        {"$", -1},
        {"-", -1},
        {"0xg", -1},
        {"1.5", -1},
        {"2147483648", -1},
        {"0x100000000", -1},
        {"99999999999999999999", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseIniInt(c.text, -1), c.expected) << c.text;
}

TEST(Settings, LoadAppliesReadingRulesAndRanges) {
    const struct {
        const char* line;
        int threads, delay;
        bool noClear;
    } cases[] = {
        {"max-threads=50", 20, 1300, false},     {"max-threads=0", 1, 1300, false},
        {"max-threads=0x10", 16, 1300, false},   {"max-threads=$10", 16, 1300, false},
        {"max-threads=abc", 8, 1300, false},     {"max-threads=", 8, 1300, false},
        {"max-threads=-3", 1, 1300, false},      {"req-predelay=50", 8, 100, false},
        {"req-predelay=20000", 8, 10000, false}, {"req-predelay=$3E8", 8, 1000, false},
        {"req-predelay=1e3", 8, 1300, false},    {"import-no-clear=1", 8, 1300, true},
        {"import-no-clear=2", 8, 1300, true},    {"import-no-clear=-1", 8, 1300, true},
        {"import-no-clear=0", 8, 1300, false},   {"import-no-clear=yes", 8, 1300, false},
        {"import-no-clear=0x0", 8, 1300, false},
    };
    TTempDir dir;
    const std::string path = dir.File("Velmora.ini");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        WriteBytes(path, std::string("[PARAMS]\n") + c.line + "\n");
        TSettingsValues v = LoadSettings(path);
        EXPECT_TRUE(v.FileExists);
        EXPECT_EQ(v.MaxThreads, c.threads);
        EXPECT_EQ(v.ReqPredelay, c.delay);
        EXPECT_EQ(v.ImportNoClear, c.noClear);
    }
}

TEST(Settings, LoadTextValuesAndMissingFile) {
    TTempDir dir;
    const std::string path = dir.File("Velmora.ini");
    TSettingsValues none = LoadSettings(path);
    EXPECT_FALSE(none.FileExists);
    EXPECT_EQ(none.ApiKey, "");
    EXPECT_EQ(none.Lang, "");
    EXPECT_EQ(none.MaxThreads, kMaxThreadsDefault);
    EXPECT_EQ(none.ReqPredelay, kReqPredelayDefault);
    EXPECT_FALSE(none.ImportNoClear);
    EXPECT_FALSE(std::filesystem::exists(path));  // loading never creates the file

    WriteBytes(path,
               "[PARAMS]\r\napi-key=AIza-Key_1\r\nlang=EN\r\nendpoint=http://127.0.0.1:8080\r\n");
    TSettingsValues v = LoadSettings(path);
    EXPECT_EQ(v.ApiKey, "AIza-Key_1");
    EXPECT_EQ(v.Lang, "EN");  // matching against the language table is the caller's
    EXPECT_EQ(v.Endpoint, "http://127.0.0.1:8080");
}

TEST(Settings, SaveWritesTheParamKeysInOrderAndLangAlone) {
    TTempDir dir;
    const std::string path = dir.File("Velmora.ini");
    ASSERT_TRUE(Succeeded(SaveLang(path, "en")));
    EXPECT_EQ(ReadBytes(path), "[PARAMS]\nlang=en\n");

    TSettingsValues v;
    v.ApiKey = "K";
    v.MaxThreads = 12;
    v.ReqPredelay = 2500;
    v.Retries = 4;
    v.ImportNoClear = true;
    ASSERT_TRUE(Succeeded(SaveParams(path, v)));
    EXPECT_EQ(ReadBytes(path),
              "[PARAMS]\nlang=en\napi-key=K\nmax-threads=12\nreq-predelay=2500\nretries=4\n"
              "import-no-clear=1\n");
    EXPECT_EQ(FileMode(path), 0600u);

    v.ImportNoClear = false;
    ASSERT_TRUE(Succeeded(SaveParams(path, v)));
    ASSERT_TRUE(Succeeded(SaveLang(path, "ru")));
    TSettingsValues back = LoadSettings(path);
    EXPECT_EQ(back.ApiKey, "K");
    EXPECT_EQ(back.Lang, "ru");
    EXPECT_EQ(back.MaxThreads, 12);
    EXPECT_EQ(back.ReqPredelay, 2500);
    EXPECT_EQ(back.Retries, 4);
    EXPECT_FALSE(back.ImportNoClear);
    EXPECT_EQ(ReadBytes(path),
              "[PARAMS]\nlang=ru\napi-key=K\nmax-threads=12\nreq-predelay=2500\nretries=4\n"
              "import-no-clear=0\n");

    const std::string bad = dir.File("missing/Velmora.ini");
    const TResult<> failed = SaveParams(bad, v);
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.Error(), "Не удалось записать в " + bad);
}

TEST(Settings, CategoriesAreStoredOnlyOnceChosenAndReadBackWithPerformance) {
    TTempDir dir;
    const std::string path = dir.File("Velmora.ini");
    TSettingsValues v;
    ASSERT_TRUE(Succeeded(SaveParams(path, v)));
    const std::string untouched = ReadBytes(path);
    EXPECT_EQ(untouched.find("categories"), std::string::npos);

    v.Categories = 1u << ctSeo | 1u << ctAccessibility;
    ASSERT_TRUE(Succeeded(SaveParams(path, v)));
    EXPECT_NE(ReadBytes(path).find("\ncategories=performance,accessibility,seo\n"),
              std::string::npos);
    EXPECT_EQ(LoadSettings(path).Categories, kPerformanceOnly | v.Categories);
    // Back to performance alone: the stored key says so.
    v.Categories = kPerformanceOnly;
    ASSERT_TRUE(Succeeded(SaveParams(path, v)));
    EXPECT_NE(ReadBytes(path).find("\ncategories=performance\n"), std::string::npos);

    for (const char* stored : {"categories=speed\n", "categories=\n"}) {
        std::ofstream(path, std::ios::binary) << "[PARAMS]\n" << stored;
        EXPECT_EQ(LoadSettings(path).Categories, kPerformanceOnly) << stored;
    }
}

TEST(Settings, GroupRulesAreReadInOrderAndABadRuleIsNamed) {
    struct Case {
        const char* text;
        std::vector<std::pair<std::string, std::string>> rules;
        const char* error;  // part of the message; empty: no error
    };
    const Case cases[] = {
        {"", {}, ""},
        {" Goods = */product/* ; Blog=*/blog/*;",
         {{"Goods", "*/product/*"}, {"Blog", "*/blog/*"}},
         ""},
        {"Query=*?page=*", {{"Query", "*?page=*"}}, ""},
        {"Goods=*/product/*; just a glob", {}, "2 \"just a glob\""},
        {"=*/x/*", {}, "1 \"=*/x/*\""},
        {"Empty=", {}, "1 \"Empty=\""},
    };
    for (const Case& c : cases) {
        const TResult<std::vector<TGroupRule>> r = ParseGroupRules(c.text);
        ASSERT_EQ(r.Ok(), !*c.error) << c.text;
        if (!r) {
            EXPECT_NE(r.Error().find(c.error), std::string::npos) << r.Error();
            continue;
        }
        std::vector<std::pair<std::string, std::string>> got;
        for (const TGroupRule& rule : *r) got.emplace_back(rule.Name, rule.Glob);
        EXPECT_EQ(got, c.rules) << c.text;
    }
    // Written and read back through the settings file.
    TTempDir dir;
    const std::string path = dir.File("Velmora.ini");
    const std::vector<TGroupRule> rules{{"Goods", "*/product/*"}, {"Home", "https://a.example/"}};
    ASSERT_TRUE(Succeeded(SaveGroupRules(path, rules)));
    const TResult<std::vector<TGroupRule>> back = ParseGroupRules(LoadSettings(path).Groups);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 2u);
    EXPECT_EQ((*back)[1].Glob, "https://a.example/");
    EXPECT_FALSE(SaveGroupRules(path, {{"A;B", "*"}}));
}

// Restores an environment variable at the end of a test.
class TEnvGuard {
  public:
    explicit TEnvGuard(const char* name) : FName(name) {
        if (const char* v = std::getenv(name)) FOld = v;
    }
    ~TEnvGuard() {
        if (FOld) {
            setenv(FName, FOld->c_str(), 1);
        } else {
            unsetenv(FName);
        }
    }

  private:
    const char* FName;
    std::optional<std::string> FOld;
};

TEST(Settings, SettingsFilePathFallsBackToUserConfig) {
    TTempDir dir;
    EXPECT_EQ(SettingsFilePath(dir.Path() + "/"), dir.Path() + "/Velmora.ini");
    EXPECT_EQ(SettingsFilePath(dir.Path()), dir.Path() + "/Velmora.ini");

    TEnvGuard xdg("XDG_CONFIG_HOME"), home("HOME");
    // A folder that does not exist is not writable, for root too.
    const std::string appDir = dir.File("not-there/");
    setenv("XDG_CONFIG_HOME", dir.File("cfg").c_str(), 1);
    mkdir(dir.File("cfg").c_str(), 0755);
    EXPECT_EQ(SettingsFilePath(appDir), dir.File("cfg/Velmora/Velmora.ini"));
    EXPECT_EQ(FileMode(dir.File("cfg/Velmora")), 0700u);

    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", dir.File("home").c_str(), 1);
    mkdir(dir.File("home").c_str(), 0755);
    EXPECT_EQ(SettingsFilePath(appDir), dir.File("home/.config/Velmora/Velmora.ini"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("home/.config/Velmora")));

    // The installed programs' folder is writable for root, yet never holds a user's settings.
    for (const char* installed : {VELMORA_TEST_INSTALLED_BINDIR, VELMORA_TEST_INSTALLED_BINDIR "/"})
        EXPECT_EQ(SettingsFilePath(installed), dir.File("home/.config/Velmora/Velmora.ini"));
}

TEST(WindowSettings, OnlyAWholeGeometryIsTakenAndTheSectionStandsApart) {
    TTempDir dir;
    const std::string ini = dir.File("Velmora.ini");
    struct Case {
        const char* Value;
        bool Taken;
    } cases[] = {{"10,20,800,600", true},
                 {" 10 , -20 , 800 , 600 ", true},
                 {"10,20,800", false},
                 {"10,20,800,600,1", false},
                 {"10,20,0,600", false},
                 {"10,x,800,600", false},
                 {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Value);
        test::WriteBytes(ini, std::string("[WINDOW]\ngeometry=") + c.Value + "\n");
        EXPECT_EQ(LoadWindowSettings(ini).Geometry.has_value(), c.Taken);
    }
    test::WriteBytes(ini, "[PARAMS]\nlang=en\n");
    ASSERT_TRUE(Succeeded(SaveWindowGeometry(ini, {1, 2, 300, 400}, true)));
    ASSERT_TRUE(Succeeded(SaveConfirmLoss(ini, false)));
    const TWindowSettings w = LoadWindowSettings(ini);
    EXPECT_EQ(*w.Geometry, (std::array<int, 4>{1, 2, 300, 400}));
    EXPECT_TRUE(w.Maximized);
    EXPECT_FALSE(w.ConfirmLoss);
    EXPECT_EQ(LoadSettings(ini).Lang, "en");
    EXPECT_TRUE(LoadWindowSettings(dir.File("missing.ini")).ConfirmLoss);
}

}  // namespace
}  // namespace velmora::io
