// pty_child.h -- a process on a pseudo-terminal of its own, started the way a shell starts a job
//
// The test holds the terminal's far end. The process runs in a new session whose leader stands
// in for the shell: it makes the process's group the terminal's foreground group, waits for it
// and exits with its status, so that stopping the job with SIGTSTP really stops it.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace textzine::testing {

class PtyChild {
  public:
    PtyChild(std::function<void()> body, unsigned short columns = 80, unsigned short rows = 25);
    ~PtyChild();
    PtyChild(const PtyChild&) = delete;
    PtyChild& operator=(const PtyChild&) = delete;

    pid_t pid() const { return job_; }
    // Everything the process wrote to the terminal so far.
    const std::string& output() const { return output_; }
    // Reads until `text` appears at or after byte `from` of the output; false on timeout.
    bool wait_for_output(std::string_view text, std::size_t from = 0,
                         std::chrono::milliseconds timeout = std::chrono::seconds(5));
    void send(std::string_view bytes);
    // Sends everything, however long it takes the process to read it.
    bool send_all(std::string_view bytes,
                  std::chrono::milliseconds timeout = std::chrono::seconds(30));
    void resize(unsigned short columns, unsigned short rows);
    // Closes the far end: the terminal hangs up.
    void hang_up();
    // Waits until the process has stopped; false on timeout.
    bool wait_until_stopped(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Waits for the end: the exit code, or 128 + the signal that ended the process.
    int wait_for_end(std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // The terminal's settings as they are now, and as they were before the process started.
    termios settings() const;
    const termios& settings_before() const { return before_; }

  private:
    void read_available(int timeout_ms);

    int master_ = -1;
    int slave_ = -1; // kept open so that the settings can be read after the process ended
    pid_t leader_ = -1;
    pid_t job_ = -1;
    termios before_{};
    std::string output_;
    bool ended_ = false;
};

// Whether two terminal settings are the same in every field a program can change.
bool same_settings(const termios& a, const termios& b);

} // namespace textzine::testing
