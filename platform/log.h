#pragma once

#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

// The app's log. Every library writes through spdlog's default logger, which this sets up once:
// lines go to standard error with a time stamp. Safe to call from any thread.
void InitLog();

// Collects every log line written while it lives (tests assert on log output with it).
// Not for production use: it is added to the default logger's sinks and removed on destruction.
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> Lines() const;
    // The lines logged as errors or worse.
    std::vector<std::string> Errors() const;
    // Number of captured lines that contain `text`.
    int Count(const std::string& text) const;
    bool Contains(const std::string& text) const { return Count(text) > 0; }
    void Clear();

  private:
    class Sink;
    std::shared_ptr<Sink> m_sink;
};

}  // namespace platform
