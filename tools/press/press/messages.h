// messages.h -- the breaches the press finds, each as file:line:column: what
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace textzine::press {

struct Message {
    std::string file; // as the user named it: the folder as given, then the path inside it
    std::size_t line = 1;
    std::size_t column = 1;
    std::string text;

    std::string format() const; // "file:line:column: text"
};

// Every message of one run of the press, from every file.
class Report {
  public:
    void add(Message message) { messages_.push_back(std::move(message)); }
    bool empty() const { return messages_.empty(); }
    std::size_t size() const { return messages_.size(); }
    // The messages sorted by file, then by line and column; equal places keep their order.
    std::vector<Message> sorted() const;
    const std::vector<Message>& messages() const { return messages_; }

  private:
    std::vector<Message> messages_;
};

// The messages about one file. Hostile input could give one message per byte, so a file stops
// collecting after MAX_MESSAGES_PER_FILE and says so once.
class FileReport {
  public:
    static constexpr std::size_t MAX_MESSAGES_PER_FILE = 200;

    // The file's name, and every message's text, may quote what the folder holds: both are kept
    // printable (see text/printable.h), so that no message can drive the terminal.
    FileReport(Report& report, const std::string& file);

    void error(std::size_t line, std::size_t column, const std::string& text);
    // A fault of the file as a whole: reported at line 1, column 1.
    void whole_file(const std::string& text) { error(1, 1, text); }

    std::size_t errors() const { return count_; }
    const std::string& file() const { return file_; }

  private:
    Report& report_;
    std::string file_;
    std::size_t count_ = 0;
};

} // namespace textzine::press
