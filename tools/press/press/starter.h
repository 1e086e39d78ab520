// starter.h -- a new issue folder that keeps every rule, to start a magazine from
#pragma once

#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "press/bytes.h"

namespace textzine::press {

struct StarterIssue {
    std::vector<std::pair<std::string, Bytes>> files; // paths inside the folder, and their bytes
    std::string hidden_sequence;                      // the four letters, "K,T,M,B"
};

// Every file of a starter issue: framed screens in the house form with the five labels, 28 short
// articles with a margin, two pictures with palette index 0 black, and an issue.ini with a fresh
// hidden sequence and key from the generator. title: the issue's title; name: its package name.
StarterIssue starter_issue(const std::string& title, const std::string& name, std::mt19937& random);

// Why a title cannot be a starter issue's title (empty, over 200 bytes, not UTF-8, a control
// character, a character that neither code page 437 nor its plain text replacements can draw on
// the screens), or nothing.
std::optional<std::string> title_fault(const std::string& title);

// Writes a starter issue into the folder, which must be absent or empty. Everything is written
// into a new folder beside it first, checked as check does, and then renamed into place, so that
// a failure leaves nothing behind. Gives an error text, or empty on success; written gets the
// starter's package name (made from the folder's name) and hidden sequence.
struct NewIssue {
    std::string name;
    std::string hidden_sequence;
};
std::string write_new_issue(const std::string& folder, const std::optional<std::string>& title,
                            NewIssue& written);

} // namespace textzine::press
