// bench_support.h -- the issues the benchmarks run on, and the magazine set up on them
#pragma once

#include <cstddef>

#include "content/articles.h"
#include "content/issue.h"
#include "magazine/magazine.h"
#include "platform/scripted/scripted_platform.h"

namespace textzine::issues {
extern const IssueAssets builtin;
} // namespace textzine::issues

namespace textzine::bench {

// Where an article sits in the menu.
struct ArticlePlace {
    std::uint8_t section = 1;
    std::uint8_t entry = 1;
};

// The article with the most text in the issue: the viewer and the export cost most there.
ArticlePlace largest_article(const IssueAssets& issue);

// The magazine on the scripted back end, with no keys: the benchmarks call the logic directly.
struct ScriptedMagazine {
    explicit ScriptedMagazine(const IssueAssets& issue) : magazine{platform, issue} {}
    ScriptedPlatform platform{{}, 1};
    Magazine magazine;
};

} // namespace textzine::bench
