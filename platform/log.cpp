/*
 * Sets up the process-wide spdlog logger and lets a LogCapture listen to it. The capture adds its
 * own sink to the default logger, and its query methods read what that sink has stored. Logging
 * threads and readers share the stored lines under the sink's mutex.
 */
#include "platform/log.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <algorithm>

namespace platform {

void InitLog() {
    // spdlog throws when a logger name is registered twice, so the setup must run only once.
    static std::once_flag once;
    std::call_once(once, [] {
        auto logger = spdlog::stderr_color_mt("tilebook");
        logger->set_pattern("[%H:%M:%S.%e] [%^%l%$] %v");
        logger->set_level(spdlog::level::info);
        logger->flush_on(spdlog::level::warn);
        spdlog::set_default_logger(logger);
    });
}

class LogCapture::Sink : public spdlog::sinks::base_sink<std::mutex> {
  public:
    // Returns a copy made under the lock, so the caller can go through it while other threads log.
    std::vector<std::string> Lines() {
        std::lock_guard lock(mutex_);
        return m_lines;
    }
    std::vector<std::string> Errors() {
        std::lock_guard lock(mutex_);
        return m_errors;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        m_lines.clear();
        m_errors.clear();
    }

  protected:
    // base_sink calls this with mutex_ already held; locking it again here would deadlock. The
    // payload is only a view, so its text is copied.
    void sink_it_(const spdlog::details::log_msg& message) override {
        m_lines.emplace_back(message.payload.data(), message.payload.size());
        if (message.level >= spdlog::level::err)
            m_errors.push_back(m_lines.back());
    }
    void flush_() override {}

  private:
    std::vector<std::string> m_lines;
    std::vector<std::string> m_errors;
};

LogCapture::LogCapture() : m_sink(std::make_shared<Sink>()) {
    // Must come before the sink is added: a first InitLog afterwards would replace the default
    // logger and the capture would miss its lines.
    InitLog();
    spdlog::default_logger()->sinks().push_back(m_sink);
}

LogCapture::~LogCapture() {
    auto& sinks = spdlog::default_logger()->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), m_sink), sinks.end());
}

std::vector<std::string> LogCapture::Lines() const {
    return m_sink->Lines();
}

std::vector<std::string> LogCapture::Errors() const {
    return m_sink->Errors();
}

int LogCapture::Count(const std::string& text) const {
    auto lines = m_sink->Lines();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    }));
}

void LogCapture::Clear() {
    m_sink->Clear();
}

}  // namespace platform
