#include "engine/platform/device.h"

#include <cstdio>
#include <ctime>

#include "engine/core/log.h"

namespace vantage {

// Civil-from-days and days-from-civil (proleptic Gregorian calendar).
std::int64_t LocalDateTime::DayNumber() const {
  const int y = year - (month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned mp = static_cast<unsigned>(month + (month > 2 ? -3 : 9));
  const unsigned doy = (153 * mp + 2) / 5 + static_cast<unsigned>(day) - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

LocalDateTime LocalDateTime::FromDayNumber(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  LocalDateTime out;
  out.year = static_cast<int>(y + (m <= 2 ? 1 : 0));
  out.month = static_cast<int>(m);
  out.day = static_cast<int>(d);
  return out;
}

LocalDateTime LocalDateTime::AddDays(int days) const {
  LocalDateTime out = FromDayNumber(DayNumber() + days);
  out.hour = hour;
  out.minute = minute;
  out.second = second;
  return out;
}

std::string LocalDateTime::ToText() const {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", month, day, year, hour, minute, second);
  return buf;
}

bool LocalDateTime::Parse(const std::string& text, LocalDateTime& out) {
  LocalDateTime t;
  char tail = 0;
  const int n = std::sscanf(text.c_str(), "%d/%d/%d %d:%d:%d%c", &t.month, &t.day, &t.year, &t.hour,
                            &t.minute, &t.second, &tail);
  if (n != 6) return false;
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour < 0 || t.hour > 23 ||
      t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 60)
    return false;
  if (FromDayNumber(t.DayNumber()).day != t.day) return false;  // 31 April and such
  out = t;
  return true;
}

LocalDateTime Device::Now() const {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  LocalDateTime t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec;
  return t;
}

bool IsOpenableAddress(const std::string& url, std::string* why) {
  auto refuse = [&](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0)
    return refuse("only http and https addresses are opened");
  const std::size_t host = url.find("://") + 3;
  if (host >= url.size() || url[host] == '/') return refuse("the address names no host");
  for (char ch : url)
    if (static_cast<unsigned char>(ch) < 0x21 || static_cast<unsigned char>(ch) == 0x7f || ch == '"' ||
        ch == '\'' || ch == '\\' || ch == '`')
      return refuse("the address holds spaces, quotes or control characters");
  return true;
}

bool Device::OpenAddress(const std::string& url) {
  std::string why;
  if (!IsOpenableAddress(url, &why)) {
    log::Warning("not opening \"", url, "\": ", why);
    return false;
  }
  opened_.push_back(url);
  log::Info("open address: ", url);
  return true;
}

bool Device::SetClipboardText(const std::string& text) {
  clipboard_.push_back(text);
  return true;
}

}  // namespace vantage
