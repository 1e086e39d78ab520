// messages.h -- the breaches the press finds, each as file:line:column: what
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace textzine::press {

// A breach fails the file; a note only tells the maker something worth knowing; the notice
// that a file's list was cut short stands after that file's other messages and has no place.
enum class MessageKind { breach, note, cut_short };

struct Message {
    std::string file; // as the user named it: the folder as given, then the path inside it
    std::size_t line = 1;
    std::size_t column = 1;
    std::string text;
    MessageKind kind = MessageKind::breach;

    // "file:line:column: text", "file:line:column: note: text", or "file: text" for the notice.
    std::string format() const;
};

// Every message of one run of the press, from every file.
class Report {
  public:
    // Returns the message's index, by which it can be rewritten.
    std::size_t add(Message message);
    void rewrite(std::size_t index, std::string text) { messages_[index].text = std::move(text); }
    bool empty() const { return messages_.empty(); }
    std::size_t size() const { return messages_.size(); }
    // Whether some message is a breach, not only notes.
    bool has_breaches() const { return breaches_ > 0; }
    // The messages sorted by file, then by line and column; equal places keep their order, and
    // a file's notice that its list was cut short comes last.
    std::vector<Message> sorted() const;
    const std::vector<Message>& messages() const { return messages_; }

  private:
    std::vector<Message> messages_;
    std::size_t breaches_ = 0;
};

// The messages about one file. Hostile input could give one message per byte, so a file lists
// the first MAX_MESSAGES_PER_FILE breaches and then one notice of how many more there are.
class FileReport {
  public:
    static constexpr std::size_t MAX_MESSAGES_PER_FILE = 200;

    // The file's name, and every message's text, may quote what the folder holds: both are kept
    // printable (see text/printable.h), so that no message can drive the terminal.
    FileReport(Report& report, const std::string& file);

    void error(std::size_t line, std::size_t column, const std::string& text);
    // A fault of the file as a whole: reported at line 1, column 1.
    void whole_file(const std::string& text) { error(1, 1, text); }
    // Something the maker should know that breaks no rule; never cut short, never a failure.
    void note(std::size_t line, std::size_t column, const std::string& text);

    // The breaches found, listed or not; notes do not count.
    std::size_t errors() const { return count_; }
    const std::string& file() const { return file_; }

  private:
    Report& report_;
    std::string file_;
    std::size_t count_ = 0;
    std::size_t notice_ = 0; // the notice's index in the report, once there is one
};

} // namespace textzine::press
