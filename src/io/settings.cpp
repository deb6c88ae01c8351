#include "io/settings.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include "base/text.h"
#include "base/translate.h"
#include "engine/metrica.h"
#include "engine/tasks.h"
#include "http/url.h"
#include "io/ini_file.h"

#ifndef VELMORA_INSTALLED_BINDIR
#define VELMORA_INSTALLED_BINDIR "/usr/local/bin"
#endif

namespace velmora::io {

std::optional<int> ParseIniIntOpt(std::string_view text) {
    if (text.empty()) return std::nullopt;
    bool negative = false;
    if (text.front() == '-' || text.front() == '+') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (!text.empty() && text[0] == '$') {
        base = 16;
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // Accumulated as a negative number so that INT_MIN is reachable.
    const long long limit = negative ? -static_cast<long long>(std::numeric_limits<int>::min())
                                     : std::numeric_limits<int>::max();
    long long value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        value = value * base + digit;
        if (value > limit) return std::nullopt;
    }
    return static_cast<int>(negative ? -value : value);
}

int ClampMaxThreads(int v) {
    return std::clamp(v, kMaxThreadsMin, kMaxThreadsMax);
}
int ClampReqPredelay(int v) {
    return std::clamp(v, kReqPredelayMin, kReqPredelayMax);
}
int ClampRetries(int v) {
    return std::clamp(v, kRetriesMin, kRetriesMax);
}

namespace {

constexpr std::string_view kHttp = "http://", kHttps = "https://";

// The host of an http(s) address: no user part, no port, IPv6 without brackets.
std::string_view HostOf(std::string_view url) {
    url.remove_prefix(url.find("://") + 3);
    url = url.substr(0, url.find_first_of("/?#"));
    if (size_t at = url.rfind('@'); at != std::string_view::npos) url.remove_prefix(at + 1);
    if (!url.empty() && url.front() == '[') return url.substr(1, url.find(']') - 1);
    return url.substr(0, url.find(':'));
}

}  // namespace

TResult<std::string> CheckEndpoint(std::string_view endpoint) {
    std::string e(endpoint);
    while (!e.empty() && e.back() == '/') e.pop_back();
    const std::string lower = AsciiLower(e);
    const bool http = lower.rfind(kHttp, 0) == 0, https = lower.rfind(kHttps, 0) == 0;
    if ((!http && !https) || HostOf(e).empty())
        return Fail(FormatLog(Tr(kMsgEndpointScheme), 0, http::WithoutUserInfo(endpoint)));
    return e;
}

bool EndpointSendsKeyInClear(std::string_view endpoint) {
    const std::string lower = AsciiLower(endpoint);
    if (lower.rfind(kHttp, 0) != 0) return false;
    const std::string_view host = HostOf(lower);
    const bool loopback = host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0 ||
                          (host.size() > 10 && host.substr(host.size() - 10) == ".localhost");
    return !loopback;
}

TSettingsValues LoadSettings(const std::string& path) {
    TSettingsValues s;
    struct stat st;
    s.FileExists = stat(path.c_str(), &st) == 0;
    if (!s.FileExists) return s;
    TIniFile ini(path);
    auto read = [&](const char* key) { return ini.ReadString(kSectionParams, key).value_or(""); };
    s.ApiKey = read(kKeyApiKey);
    s.Lang = read(kKeyLang);
    s.Endpoint = read(kKeyEndpoint);
    s.MaxThreads = ClampMaxThreads(ParseIniInt(read(kKeyMaxThreads), kMaxThreadsDefault));
    s.ReqPredelay = ClampReqPredelay(ParseIniInt(read(kKeyReqPredelay), kReqPredelayDefault));
    s.Retries = ClampRetries(ParseIniInt(read(kKeyRetries), kRetriesDefault));
    if (auto v = ParseIniIntOpt(read(kKeyImportNoClear))) s.ImportNoClear = *v != 0;
    s.Categories = ParseCategories(read(kKeyCategories)).value_or(kPerformanceOnly);
    s.Strategies = ParseStrategies(read(kKeyStrategies)).value_or(kBothStrategies);
    if (auto v = ParseIniIntOpt(read(kKeyRequestLocale))) s.RequestLocale = *v != 0;
    if (auto v = ParseIniIntOpt(read(kKeyReportScreenshots))) s.ReportScreenshots = *v != 0;
    s.History = read(kKeyHistory);
    s.HistoryKeep = std::max(0, ParseIniInt(read(kKeyHistoryKeep), 0));
    s.Groups = read(kKeyGroups);
    return s;
}

namespace {

std::string_view Trimmed(std::string_view text) {
    const size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

}  // namespace

TResult<std::vector<TGroupRule>> ParseGroupRules(std::string_view text) {
    std::vector<TGroupRule> rules;
    size_t number = 0;
    while (!text.empty()) {
        const size_t end = text.find(';');
        const std::string_view entry = Trimmed(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        if (entry.empty()) continue;
        const size_t eq = entry.find('=');
        const std::string_view name = Trimmed(entry.substr(0, eq));
        const std::string_view glob =
            eq == std::string_view::npos ? std::string_view() : Trimmed(entry.substr(eq + 1));
        if (name.empty() || glob.empty())
            return Fail(FormatLog(Tr("groups: правило %s \"%s\" не имеет вида имя=шаблон"),
                                  {std::to_string(number), std::string(entry)}));
        rules.push_back({std::string(name), std::string(glob)});
    }
    return rules;
}

TResult<> SaveGroupRules(const std::string& path, const std::vector<TGroupRule>& rules) {
    std::string text;
    for (const TGroupRule& rule : rules) {
        // Would read back as other rules.
        if (rule.Name.find_first_of("=;") != std::string::npos ||
            rule.Glob.find(';') != std::string::npos)
            return Fail(
                FormatLog(Tr("groups: правило %s \"%s\" не имеет вида имя=шаблон"),
                          {std::to_string(&rule - rules.data() + 1), rule.Name + "=" + rule.Glob}));
        if (!text.empty()) text += "; ";
        text += rule.Name + "=" + rule.Glob;
    }
    return TIniFile(path).WriteString(kSectionParams, kKeyGroups, text);
}

TResult<> SaveParams(const std::string& path, const TSettingsValues& values) {
    TIniFile ini(path);
    std::vector<std::pair<std::string, std::string>> pairs{
        {kKeyApiKey, values.ApiKey},
        {kKeyMaxThreads, std::to_string(values.MaxThreads)},
        {kKeyReqPredelay, std::to_string(values.ReqPredelay)},
        {kKeyRetries, std::to_string(values.Retries)},
        {kKeyImportNoClear, values.ImportNoClear ? "1" : "0"}};
    if ((values.Categories | kPerformanceOnly) != kPerformanceOnly ||
        ini.ReadString(kSectionParams, kKeyCategories))
        pairs.emplace_back(kKeyCategories, CategoriesText(values.Categories));
    if (values.Strategies != kBothStrategies || ini.ReadString(kSectionParams, kKeyStrategies))
        pairs.emplace_back(kKeyStrategies, std::string(StrategiesText(values.Strategies)));
    if (values.RequestLocale || ini.ReadString(kSectionParams, kKeyRequestLocale))
        pairs.emplace_back(kKeyRequestLocale, values.RequestLocale ? "1" : "0");
    if (values.ReportScreenshots || ini.ReadString(kSectionParams, kKeyReportScreenshots))
        pairs.emplace_back(kKeyReportScreenshots, values.ReportScreenshots ? "1" : "0");
    return ini.WriteStrings(kSectionParams, pairs);
}

TResult<> SaveLang(const std::string& path, std::string_view code) {
    return TIniFile(path).WriteString(kSectionParams, kKeyLang, code);
}

TResult<> SaveHistoryKeep(const std::string& path, int keep) {
    return TIniFile(path).WriteString(kSectionParams, kKeyHistoryKeep,
                                      std::to_string(std::max(0, keep)));
}

bool HistoryPlaceHasPassword(std::string_view place) {
    // "scheme://user:password@host" or a "password=" parameter.
    const size_t scheme = place.find("://");
    const size_t at = place.find('@');
    const bool inUserInfo =
        scheme != std::string::npos && at != std::string::npos && place.find(':', scheme + 3) < at;
    return place.find("password=") != std::string::npos || inUserInfo;
}

TResult<> SaveHistoryPlace(const std::string& path, const std::string& place) {
    if (HistoryPlaceHasPassword(place))
        return Fail(
            Tr("пароль не сохраняется в настройках: укажите его в ~/.pgpass или PGPASSWORD"));
    return TIniFile(path).WriteString(kSectionParams, kKeyHistory, place);
}

TWindowSettings LoadWindowSettings(const std::string& path) {
    TWindowSettings w;
    TIniFile ini(path);
    auto read = [&](const char* key) { return ini.ReadString(kSectionWindow, key).value_or(""); };
    // Four numbers or nothing: a damaged value must not place the window anywhere.
    // A hand-edited value may have spaces around its numbers.
    std::string geometry = read(kKeyWindowGeometry);
    std::erase(geometry, ' ');
    std::array<int, 4> g{};
    size_t field = 0, from = 0;
    for (; field < g.size() && from <= geometry.size(); ++field) {
        const size_t comma = std::min(geometry.find(',', from), geometry.size());
        const auto v = ParseIniIntOpt(std::string_view(geometry).substr(from, comma - from));
        if (!v) break;
        g[field] = *v;
        from = comma + 1;
    }
    if (field == g.size() && from == geometry.size() + 1 && g[2] > 0 && g[3] > 0) w.Geometry = g;
    if (auto v = ParseIniIntOpt(read(kKeyWindowMaximized))) w.Maximized = *v != 0;
    if (auto v = ParseIniIntOpt(read(kKeyConfirmLoss))) w.ConfirmLoss = *v != 0;
    return w;
}

TResult<> SaveWindowGeometry(const std::string& path, const std::array<int, 4>& g, bool maximized) {
    const std::string geometry = std::to_string(g[0]) + "," + std::to_string(g[1]) + "," +
                                 std::to_string(g[2]) + "," + std::to_string(g[3]);
    return TIniFile(path).WriteStrings(
        kSectionWindow,
        {{kKeyWindowGeometry, geometry}, {kKeyWindowMaximized, maximized ? "1" : "0"}});
}

TResult<> SaveConfirmLoss(const std::string& path, bool confirm) {
    return TIniFile(path).WriteString(kSectionWindow, kKeyConfirmLoss, confirm ? "1" : "0");
}

std::string LoadDialogDir(const std::string& path, const char* key) {
    return TIniFile(path).ReadString(kSectionWindow, key).value_or("");
}

TResult<> SaveDialogDir(const std::string& path, const char* key, const std::string& dir) {
    return TIniFile(path).WriteString(kSectionWindow, key, dir);
}

std::string SettingsFilePath(const std::string& appDir) {
    std::string dir = appDir.empty() ? std::string("./") : appDir;
    if (dir.back() != '/') dir += '/';
    // An installed program shares its folder with every other one; root could write there,
    // but settings of one user do not belong in /usr/bin.
    const bool installed = dir == std::string(VELMORA_INSTALLED_BINDIR) + "/";
    if (!installed && access(dir.c_str(), W_OK) == 0) return dir + kSettingsFileName;

    std::string base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            const passwd* pw = getpwuid(getuid());
            home = pw ? pw->pw_dir : "/tmp";
        }
        base = std::string(home) + "/.config";
    }
    mkdir(base.c_str(), 0700);  // usually there already
    std::string folder = base + "/Velmora";
    mkdir(folder.c_str(), 0700);
    // A failure shows up later as "Unable to write to <path>", naming the place tried.
    return folder + "/" + kSettingsFileName;
}

}  // namespace velmora::io
