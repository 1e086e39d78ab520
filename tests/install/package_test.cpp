// package_test.cpp -- the issue's Debian package: made by CPack, read back with dpkg-deb, judged
// by lintian, and installed with dpkg into a scratch root beside a second issue's package
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "install_support.h"
#include "issue_files/icon.h"

namespace textzine::testing {
namespace {

namespace fs = std::filesystem;

struct IssuePackage {
    IssueFields fields;
    fs::path deb;
};

// Makes the package of one issue component into a folder of its own; the path of the .deb.
fs::path make_package(const fs::path& folder, const std::string& component) {
    const ShellRun made =
        run_shell("cd " + shell_quoted(TEXTZINE_BUILD_DIR) + " && " + shell_quoted(TEXTZINE_CPACK) +
                  " --config CPackConfig.cmake -B " + shell_quoted(folder.string()) +
                  " -D TEXTZINE_PACKAGE_COMPONENT=" + component);
    EXPECT_EQ(made.exit_code, 0) << made.output;
    std::vector<fs::path> debs;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".deb") {
            debs.push_back(entry.path());
        }
    }
    EXPECT_EQ(debs.size(), 1u) << made.output;
    return debs.empty() ? fs::path() : debs.front();
}

std::string field(const fs::path& deb, const std::string& name) {
    std::string value = run_shell("dpkg-deb -f " + shell_quoted(deb.string()) + " " + name).output;
    while (!value.empty() && value.back() == '\n') {
        value.pop_back();
    }
    return value;
}

// The files (not the folders) that the package holds, as /usr/... paths.
std::set<std::string> package_files(const fs::path& deb) {
    std::istringstream listing(run_shell("dpkg-deb -c " + shell_quoted(deb.string())).output);
    std::set<std::string> files;
    std::string line;
    while (std::getline(listing, line)) {
        const std::size_t path = line.find(" ./");
        if (!line.starts_with("d") && path != std::string::npos) {
            files.insert(line.substr(path + 2));
        }
    }
    return files;
}

std::set<std::string> expected_files(const std::string& name) {
    std::set<std::string> files = {
        "/usr/bin/" + name,
        "/usr/share/man/man1/" + name + ".1.gz",
        "/usr/share/applications/" + name + ".desktop",
        "/usr/share/doc/" + name + "/copyright",
        "/usr/share/doc/" + name + "/changelog.gz",
    };
    for (const unsigned size : packaging::ICON_SIZES) {
        const std::string side = std::to_string(size);
        files.insert("/usr/share/icons/hicolor/" + side + "x" + side + "/apps/" + name + ".png");
    }
    return files;
}

// The names of the packages in a Depends field ("a (>= 1), b | c").
std::vector<std::string> dependency_names(const std::string& depends) {
    std::vector<std::string> names;
    std::string word;
    std::istringstream in(depends);
    bool in_version = false;
    while (in >> word) {
        if (word.starts_with("(")) {
            in_version = true;
        }
        if (!in_version && word != "|") {
            while (!word.empty() && word.back() == ',') {
                word.pop_back();
            }
            names.push_back(word);
        }
        if (word.find(')') != std::string::npos) {
            in_version = false;
        }
    }
    return names;
}

// A dpkg database for a scratch root that knows only the packages named, as this machine has
// them installed; dpkg then checks the new packages' dependencies against them.
void make_scratch_root(const fs::path& root, const std::set<std::string>& dependencies) {
    const fs::path admin = root / "var/lib/dpkg";
    fs::create_directories(admin / "info");
    fs::create_directories(admin / "updates");
    std::string status;
    for (const std::string& name : dependencies) {
        const ShellRun stanza = run_shell("dpkg-query -s " + shell_quoted(name));
        ASSERT_EQ(stanza.exit_code, 0) << stanza.output;
        status += stanza.output + "\n";
        std::ofstream(admin / "info" / (name + ".list"));
    }
    std::ofstream(admin / "status") << status;
    std::ofstream(admin / "available");
}

TEST(DebianPackage, ComesFromTheIssueFolderAndInstallsBesideAnotherIssue) {
    for (const char* tool : {"dpkg", "dpkg-deb", "dpkg-query", "dpkg-shlibdeps"}) {
        if (!find_tool(tool)) {
            GTEST_SKIP() << tool << " is missing (Debian dpkg and dpkg-dev)";
        }
    }
    TempFolder work("textzine-package");
    const std::vector<IssuePackage> packages = {
        {issue_fields(TEXTZINE_PRESS, TEXTZINE_ISSUE_FOLDER),
         make_package(work.path() / "issue", "reader")},
        {issue_fields(TEXTZINE_PRESS, TEXTZINE_FIXTURE_FOLDER),
         make_package(work.path() / "fixture", "fixture_reader")},
    };
    ASSERT_NE(packages[0].fields.name, packages[1].fields.name);

    std::set<std::string> dependencies;
    for (const IssuePackage& package : packages) {
        SCOPED_TRACE(package.fields.name);
        ASSERT_FALSE(package.deb.empty());
        const std::string architecture = field(package.deb, "Architecture");
        EXPECT_EQ(package.deb.filename().string(),
                  package.fields.name + "_" + package.fields.version + "_" + architecture + ".deb");
        EXPECT_EQ(field(package.deb, "Package"), package.fields.name);
        EXPECT_EQ(field(package.deb, "Version"), package.fields.version);
        const std::string description = field(package.deb, "Description");
        EXPECT_TRUE(description.starts_with(package.fields.title)) << description;
        // The fixture's issue.ini gives a maintainer and a description; the built-in issue's
        // does not, and takes the build's maintainer.
        const bool fixture = package.fields.name == packages[1].fields.name;
        EXPECT_EQ(field(package.deb, "Maintainer"),
                  fixture ? "Fixture Maker <fixture@example.org>"
                          : "textzine issue maker <maker@example.org>");
        EXPECT_EQ(description.find("The issue that textzine's tests build") != std::string::npos,
                  fixture)
            << description;
        // With versions: SDL2 for the window and libpng for its screenshots, which the reader
        // loads itself, and dpkg-shlibdeps' list, the C and C++ runtimes among it.
        const std::string depends = field(package.deb, "Depends");
        for (const char* library :
             {"libsdl2-2.0-0 (>= ", "libpng16-16 (>= ", "libc6 (>= ", "libstdc++6 (>= "}) {
            EXPECT_NE(depends.find(library), std::string::npos) << depends;
        }
        for (const std::string& name : dependency_names(depends)) {
            dependencies.insert(name);
        }
        EXPECT_EQ(package_files(package.deb), expected_files(package.fields.name));

        if (find_tool("lintian")) {
            const ShellRun judged =
                run_shell("lintian --no-tag-display-limit " + shell_quoted(package.deb.string()));
            EXPECT_EQ(judged.output.find("\nE: "), std::string::npos) << judged.output;
            EXPECT_FALSE(judged.output.starts_with("E: ")) << judged.output;
        } else {
            ADD_FAILURE() << "lintian is not installed: apt-get install lintian";
        }
    }

    const fs::path root = work.path() / "root";
    make_scratch_root(root, dependencies);
    const std::string dpkg = "dpkg --root=" + shell_quoted(root.string()) + " --log=/dev/null ";
    const ShellRun installed =
        run_shell(dpkg + "--install " + shell_quoted(packages[0].deb.string()) + " " +
                  shell_quoted(packages[1].deb.string()));
    ASSERT_EQ(installed.exit_code, 0) << installed.output;
    for (const IssuePackage& package : packages) {
        const ShellRun status =
            run_shell("dpkg-query --admindir=" + shell_quoted((root / "var/lib/dpkg").string()) +
                      " -W -f='${Status}' " + package.fields.name);
        EXPECT_EQ(status.output, "install ok installed") << package.fields.name;
        for (const std::string& file : expected_files(package.fields.name)) {
            EXPECT_TRUE(fs::is_regular_file(root / file.substr(1))) << file;
        }
        // The installed reader starts, finds its libraries, and says why it cannot go on here.
        const ShellRun started = run_shell(
            "TEXTZINE_DISPLAY=terminal " +
            shell_quoted((root / "usr/bin" / package.fields.name).string()) + " - </dev/null");
        EXPECT_EQ(started.exit_code, 1);
        EXPECT_TRUE(started.output.starts_with("textzine: no terminal: ")) << started.output;
    }

    const ShellRun removed =
        run_shell(dpkg + "--purge " + packages[0].fields.name + " " + packages[1].fields.name);
    ASSERT_EQ(removed.exit_code, 0) << removed.output;
    std::error_code no_folder_left;
    for (const auto& entry : fs::recursive_directory_iterator(root / "usr", no_folder_left)) {
        EXPECT_FALSE(entry.is_regular_file()) << entry.path() << " is left after the purge";
    }
}

} // namespace
} // namespace textzine::testing
