// velmora-cli's outputs fed hostile texts: answers of the service whose titles and values are
// formulas, and run names a colleague gave on a shared history.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "cli/cli_options.h"
#include "cli/cli_run.h"
#include "sim/simulator.h"

namespace velmora::cli {
namespace {

namespace fs = std::filesystem;

class CliHostile : public ::testing::Test {
  protected:
    void SetUp() override {
        FDir = fs::temp_directory_path() /
               ("velmora-cli-hostile-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(FDir);
        fs::create_directories(FDir);
    }
    void TearDown() override {
        if (FSim) FSim->Stop();
        fs::remove_all(FDir);
    }
    std::string Path(const std::string& name) const { return (FDir / name).string(); }
    std::string Write(const std::string& name, const std::string& text) {
        std::ofstream(FDir / name, std::ios::binary) << text;
        return Path(name);
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(FDir / name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // The recorded answers, with each (from, to) replacement made in file.
    void StartSim(const std::string& file = {},
                  const std::vector<std::pair<std::string, std::string>>& edits = {}) {
        sim::SimOptions so;
        if (!edits.empty()) so.fixtureDir = EditedAnswers(file, edits);
        FSim = std::make_unique<sim::Simulator>(so);
        ASSERT_TRUE(FSim->Start()) << FSim->Error();
    }
    std::string EditedAnswers(const std::string& file,
                              const std::vector<std::pair<std::string, std::string>>& edits) {
        const fs::path answers = FDir / "answers";
        fs::copy(VELMORA_PSI_ANSWERS, answers, fs::copy_options::recursive);
        std::string text = Read("answers/" + file);
        for (const auto& [from, to] : edits) {
            const size_t at = text.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            if (at != std::string::npos) text.replace(at, from.size(), to);
        }
        Write("answers/" + file, text);
        return answers.string();
    }
    int Run(std::vector<std::string> args, const std::string& db = {}) {
        std::vector<std::string> common{"--quiet", "--ini", Path("run.ini"), "--db",
                                        db.empty() ? Path("h.sqlite") : db};
        // A history command refuses the options of a check.
        const bool history = !args.empty() && (args[0] == "runs" || args[0] == "compare" ||
                                               args[0] == "export" || args[0] == "delete");
        if (!history)
            common.insert(common.end(), {"--endpoint", FSim->Endpoint(), "--delay", "100"});
        args.insert(args.end(), common.begin(), common.end());
        TParseResult r = ParseCommandLine(args);
        EXPECT_EQ(r.Error, "");
        return RunCli(r.Options, Path("bin") + "/");
    }
    void Sql(const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(Path("h.sqlite").c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }

    fs::path FDir;
    std::unique_ptr<sim::Simulator> FSim;
};

// Every cell of a ";" CSV (RFC 4180 quoting, CR LF, an optional byte-order mark).
std::vector<std::string> Cells(std::string text) {
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c != '"')
                cells.back() += c;
            else if (i + 1 < text.size() && text[i + 1] == '"')
                cells.back() += text[++i];
            else
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ';') {
            cells.emplace_back();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            cells.emplace_back();
            ++i;
        } else {
            cells.back() += c;
        }
    }
    return cells;
}

// Titles, values, group and run names that a spreadsheet would run reach no CSV as formulas:
// each gets an apostrophe; numbers such as "-1.5" and our signed changes ("-0,3 s") stay.
TEST_F(CliHostile, EveryCsvDefusesFormulaCells) {
    const std::string formula = "=HYPERLINK(\\\"http://evil.example/\\\",\\\"x\\\")";
    StartSim("psi13_heavy_desktop.json",
             {{"\"title\": \"Reduce unused JavaScript\"", "\"title\": \"" + formula + "\""},
              {"\"displayValue\": \"Est savings of 573", "\"displayValue\": \"@SUM(1)"},
              {"\"displayValue\": \"1.2", "\"displayValue\": \"-1+cmd|' /C calc'!A0 "},
              {"\"displayValue\": \"4.8", "\"displayValue\": \"\\t=1+1 "}});
    Write("run.ini", "[PARAMS]\ngroups=-cmd=*heavy*\n");
    const std::string urls = Write("u.txt", "https://x.example/heavy\nhttps://y.example/fast\n");
    ASSERT_EQ(
        Run({urls, "--lang", "en", "--desktop-csv", Path("d.csv"), "--mobile-csv", Path("m.csv"),
             "--advice-csv", Path("a.csv"), "--fixes-csv", Path("f.csv"), "--resources-csv",
             Path("r.csv"), "--groups-csv", Path("g.csv"), "--spreadsheet-csv", Path("s.csv")}),
        kExitCompleted);
    ASSERT_EQ(Run({urls, "--lang", "ru"}), kExitCompleted);
    Sql("UPDATE runs SET name = '@cmd|''/C calc''!A0' WHERE id = 1");
    ASSERT_EQ(Run({"compare", "2", "1", "--csv", Path("c.csv")}), kExitCompleted);
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(Run({"runs", "--csv"}), kExitCompleted);
    Write("runs.csv", ::testing::internal::GetCapturedStdout());

    const std::regex number("[+-][0-9]+([.,][0-9]+)?( [A-Za-z]+)?");
    std::string all;
    for (const char* file : {"d.csv", "m.csv", "a.csv", "f.csv", "r.csv", "g.csv", "s.csv",
                             "s-advice.csv", "c.csv", "runs.csv"}) {
        for (const std::string& cell : Cells(Read(file))) {
            all += cell + "\n";
            if (cell.empty() || std::string("=+-@\t\r").find(cell[0]) == std::string::npos)
                continue;
            EXPECT_TRUE(std::regex_match(cell, number)) << file << ": " << cell;
        }
    }
    // The hostile texts did reach the files, defused.
    for (const char* defused :
         {"'=HYPERLINK(", "'@SUM(1)", "'-1+cmd", "'\t=1+1", "'-cmd", "'@cmd|"})
        EXPECT_NE(all.find(defused), std::string::npos) << defused;
}

// A history that cannot be opened when the run starts (a server down, a schema of a newer
// program) stops the check before its first request: nothing would be recorded.
TEST_F(CliHostile, AHistoryThatCannotBeOpenedStopsTheRunBeforeItsRequests) {
    StartSim();
    Write("run.ini", "");
    const std::string urls = Write("u.txt", "https://a.example/\n");
    ASSERT_EQ(Run({urls}), kExitCompleted);
    Sql("PRAGMA user_version = 99");
    const struct {
        const char* name;
        std::string db;
        const char* said;
    } cases[] = {
        {"schema of a newer program", Path("h.sqlite"), "более новой версией"},
        {"PostgreSQL down", "postgresql://velmora@127.0.0.1:1/velmora?connect_timeout=5",
         "PostgreSQL"},
    };
    const size_t asked = FSim->Requests().size();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(Run({urls, "--fail-under", "50", "--mobile-csv", Path("m.csv")}, c.db),
                  kExitBadInput);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.said), std::string::npos) << err;
        EXPECT_NE(err.find("--no-history"), std::string::npos) << err;
    }
    EXPECT_EQ(FSim->Requests().size(), asked);
    EXPECT_FALSE(fs::exists(Path("m.csv")));
}

// A colleague's run name on a shared history sends no escape sequence, line break or
// bidirectional override to the terminal that lists the runs.
TEST_F(CliHostile, RunNamesReachTheTerminalAsPlainText) {
    StartSim();
    Write("run.ini", "");
    ASSERT_EQ(Run({Write("u.txt", "https://a.example/\n")}), kExitCompleted);
    Sql("UPDATE runs SET name = 'a' || char(27) || ']0;pwned' || char(7) || char(27) || "
        "'[31mred' || char(13) || char(10) || 'x' || char(155) || char(8238) || 'evil' || "
        "char(8297), user_name = char(27) || '[2Jwho' WHERE id = 1");
    for (const char* csv : {"", "--csv"}) {
        SCOPED_TRACE(csv);
        std::vector<std::string> args{"runs"};
        if (*csv) args.push_back(csv);
        ::testing::internal::CaptureStdout();
        ASSERT_EQ(Run(args), kExitCompleted);
        const std::string out = ::testing::internal::GetCapturedStdout();
        for (const char* bad : {"\x1b", "\x07", "\xC2\x9B", "\xE2\x80\xAE", "\xE2\x81\xA9"})
            EXPECT_EQ(out.find(bad), std::string::npos) << out;
        EXPECT_NE(out.find("pwned  [31mred  x  evil"), std::string::npos) << out;
        EXPECT_NE(out.find(" [2Jwho"), std::string::npos) << out;
        // The header and one run: no forged line.
        size_t lines = 0;
        for (char ch : out) lines += ch == '\n';
        EXPECT_EQ(lines, 2u) << out;
    }
}

// A run kept with credentials in its addresses (by an earlier version) exports a report
// without them.
TEST_F(CliHostile, AReportOfAKeptRunShowsNoCredentials) {
    StartSim();
    Write("run.ini", "");
    ASSERT_EQ(Run({Write("u.txt", "https://a.example/\n")}), kExitCompleted);
    Sql("UPDATE runs SET settings = 'endpoint=http://user:secret@127.0.0.1:9' || char(10) || "
        "'source=https://bob:secret@site.example/map.xml'");
    ASSERT_EQ(Run({"export", "1", "--report", Path("r.html")}), kExitCompleted);
    const std::string report = Read("r.html");
    EXPECT_EQ(report.find("secret"), std::string::npos);
    EXPECT_NE(report.find("https://site.example/map.xml"), std::string::npos);
}

}  // namespace
}  // namespace velmora::cli
