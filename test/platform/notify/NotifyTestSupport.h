#pragma once
// Helpers shared by the notification centre tests: a scratch folder, UTC dates and a calendar
// whose time zone a test can move.

#include "platform/text/Calendar.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace platform::notify::test {

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tovrenna-notify-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::filesystem::path file(const char* name = "notifications.json") const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline Date utc(int year, unsigned month, unsigned day, int hour = 0, int minute = 0, int second = 0) {
    using namespace std::chrono;
    return sys_days{std::chrono::year{year} / month / day} + hours{hour} + minutes{minute} + seconds{second};
}

// The device's time zone, changeable mid-test as when the person travels.
struct MovableZone {
    std::shared_ptr<std::string> zone;
    explicit MovableZone(std::string name) : zone(std::make_shared<std::string>(std::move(name))) {}
    void moveTo(std::string name) const { *zone = std::move(name); }
    std::function<text::Calendar()> source() const {
        return [zone = zone] { return text::Calendar::gregorian(text::Locale("en_US"), *text::TimeZone::named(*zone)); };
    }
};

}  // namespace platform::notify::test
