// velmora-cli against a careless colleague and a hostile site: credentials in addresses,
// sources with nothing to check, locales the service does not know.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "../io/test_site.h"
#include "cli/cli_options.h"
#include "cli/cli_run.h"
#include "sim/simulator.h"

namespace velmora::cli {
namespace {

namespace fs = std::filesystem;

class CliAttack : public ::testing::Test {
  protected:
    void SetUp() override {
        FDir = fs::temp_directory_path() /
               ("velmora-cli-attack-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(FDir);
        fs::create_directories(FDir);
        FSim = std::make_unique<sim::Simulator>(sim::SimOptions{});
        ASSERT_TRUE(FSim->Start()) << FSim->Error();
    }
    void TearDown() override {
        FSim->Stop();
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
    TCliOptions Options() {
        TCliOptions o;
        o.Endpoint = FSim->Endpoint();
        o.Threads = 4;
        o.DelayMs = 100;
        o.Quiet = true;
        o.Retries = 0;
        o.IniFile = Write("empty.ini", "");
        o.DbFile = Path("h.sqlite");
        return o;
    }
    // The exit status, stderr in *err.
    int Run(const TCliOptions& o, std::string* err) {
        ::testing::internal::CaptureStderr();
        const int status = RunCli(o, Path("bin") + "/");
        *err = ::testing::internal::GetCapturedStderr();
        return status;
    }

    fs::path FDir;
    std::unique_ptr<sim::Simulator> FSim;
    io::test::TTestSite FSite;
};

// A password in the crawl start, the sitemap or the endpoint reaches neither the report, nor the
// history's recorded settings, nor a line on stderr; the requests still go.
TEST_F(CliAttack, CredentialsInAddressesAreNeitherShownNorStored) {
    FSite.Put("/", {.body = "<a href=/a>a</a>"});
    FSite.Put("/a", {.body = "<a href=/>home</a>"});
    const auto withCredentials = [](const std::string& url, const char* user) {
        return url.substr(0, 7) + user + ":secret@" + url.substr(7);
    };
    FSite.Put(
        "/index.xml",
        {.body = "<sitemapindex><sitemap><loc>" + withCredentials(FSite.Url("/map.xml"), "bob") +
                 "</loc></sitemap><sitemap><loc>" + withCredentials(FSite.Url("/gone.xml"), "bob") +
                 "</loc></sitemap></sitemapindex>",
         .type = "application/xml"});
    FSite.Put("/map.xml", {.body = "<urlset><url><loc>https://a.example/</loc></url></urlset>",
                           .type = "application/xml"});
    const struct {
        const char* name;
        std::function<void(TCliOptions&)> source;
        int status;
    } cases[] = {
        {"crawl", [&](TCliOptions& o) { o.CrawlUrl = withCredentials(FSite.Url("/"), "alice"); },
         kExitCompleted},
        {"sitemap with a file left out",
         [&](TCliOptions& o) { o.SitemapFile = withCredentials(FSite.Url("/index.xml"), "bob"); },
         kExitCompleted},
        {"crawl start unreadable",
         [&](TCliOptions& o) { o.CrawlUrl = withCredentials(FSite.Url("/none"), "alice"); },
         kExitBadInput},
        {"sitemap unreadable",
         [&](TCliOptions& o) { o.SitemapFile = withCredentials(FSite.Url("/none.xml"), "bob"); },
         kExitBadInput},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(Path("h.sqlite"));
        fs::remove(Path("r.html"));
        TCliOptions o = Options();
        o.Quiet = false;
        o.Endpoint = withCredentials(FSim->Endpoint(), "user");
        o.ReportFile = Path("r.html");
        c.source(o);
        std::string err;
        ASSERT_EQ(Run(o, &err), c.status) << err;
        EXPECT_EQ(err.find("secret"), std::string::npos) << err;
        const std::string stored =
            Read("r.html") + Read("h.sqlite") + Read("h.sqlite-wal") + Read("h.sqlite-journal");
        EXPECT_EQ(stored.find("secret"), std::string::npos);
        if (c.status != kExitCompleted) continue;
        EXPECT_NE(Read("r.html").find("127.0.0.1"), std::string::npos);
        EXPECT_NE(stored.find("endpoint=http://127.0.0.1"), std::string::npos);
    }
}

// A source that gives nothing to check ends with exit 2 and the reason, writes no output and
// passes no gate.
TEST_F(CliAttack, NothingToCheckIsNoSuccess) {
    FSite.Put("/robots.txt",
              {.body = "User-agent: *\nCrawl-delay: 100000\n", .type = "text/plain"});
    FSite.Put("/", {.body = "<a href=/a>a</a>"});
    const struct {
        const char* name;
        std::function<void(TCliOptions&)> source;
        const char* reason;
    } cases[] = {
        {"empty URL file", [&](TCliOptions& o) { o.UrlFile = Write("empty.txt", ""); },
         "нет URL для проверки: в файле"},
        {"every line skipped",
         [&](TCliOptions& o) {
             o.UrlFile = Write("skipped.txt", "ftp://a.example/\n# note\nnot an address\n");
         },
         "нет URL для проверки: в файле"},
        {"sitemap without URLs",
         [&](TCliOptions& o) { o.SitemapFile = Write("map.xml", "<urlset></urlset>"); },
         "в карте сайта нет ни одного URL"},
        {"crawl held by Crawl-delay",
         [&](TCliOptions& o) {
             o.CrawlUrl = FSite.Url("/");
             o.CrawlTimeoutS = 2;
         },
         "обход сайта не нашёл ни одной страницы, пока не истекло его время"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TCliOptions o = Options();
        c.source(o);
        o.FailUnder = 90;
        o.DesktopCsv = Path("d.csv");
        o.JsonFile = Path("j.jsonl");
        o.ReportFile = Path("r.html");
        std::string err;
        EXPECT_EQ(Run(o, &err), kExitBadInput) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        for (const char* output : {"d.csv", "j.jsonl", "r.html"})
            EXPECT_FALSE(fs::exists(Path(output))) << output;
    }
    EXPECT_TRUE(FSim->Requests().empty());
}

// The window refuses to write a password into history=; one written by hand is used, with a
// warning (here the server is down, so the run stops before its first request).
TEST_F(CliAttack, APasswordInTheSettingsHistoryIsWarnedOf) {
    TCliOptions o = Options();
    o.UrlFile = Write("u.txt", "https://a.example/\n");
    o.IniFile = Write("pw.ini",
                      "[PARAMS]\nhistory=postgresql://velmora:hunter2@127.0.0.1:1/velmora"
                      "?connect_timeout=3\n");
    o.DbFile.clear();
    std::string err;
    EXPECT_EQ(Run(o, &err), kExitBadInput) << err;
    EXPECT_NE(err.find("history= в файле настроек содержит пароль"), std::string::npos) << err;
    EXPECT_TRUE(FSim->Requests().empty());
}

}  // namespace
}  // namespace velmora::cli
