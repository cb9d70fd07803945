#pragma once
// A setting's name and default, declared once in its area's keys header; every
// read and write of the setting goes through it. A stored value of another
// type than the key's reads as the default, as Settings' typed reads do. A
// name computed at run time (one setting per device, per section) is a key
// made at run time by the one place that owns those names.
//
//   inline const SettingKey<bool> showVU{"showVU", false};
//   showVU.read(settings);  showVU.write(settings, true);

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Settings.h"

namespace quavel {

// How a type is read from and written to the settings; specialised per type
// (enums with raw values are stored as their raw text, see Records/RawEnum.h).
template <class T>
struct SettingCodec;

template <>
struct SettingCodec<bool> {
    static std::optional<bool> read(const Settings& s, const std::string& name) { return s.boolean(name); }
    static Json encode(bool v) { return v; }
};

template <>
struct SettingCodec<double> {
    static std::optional<double> read(const Settings& s, const std::string& name) { return s.number(name); }
    static Json encode(double v) { return v; }
};

template <>
struct SettingCodec<int64_t> {
    static std::optional<int64_t> read(const Settings& s, const std::string& name) { return s.integer(name); }
    static Json encode(int64_t v) { return v; }
};

template <>
struct SettingCodec<std::string> {
    static std::optional<std::string> read(const Settings& s, const std::string& name) { return s.string(name); }
    static Json encode(const std::string& v) { return v; }
};

// A value of any shape (lists, maps, loosely typed values a reader checks itself).
template <>
struct SettingCodec<Json> {
    static std::optional<Json> read(const Settings& s, const std::string& name) { return s.value(name); }
    static Json encode(const Json& v) { return v; }
};

template <class T>
struct SettingKey {
    std::string name;
    T fallback;

    // The stored value when it has the key's type; nothing otherwise.
    std::optional<T> stored(const Settings& settings) const { return SettingCodec<T>::read(settings, name); }
    T read(const Settings& settings) const { return stored(settings).value_or(fallback); }
    // True when anything is stored under the name, of whatever type.
    bool present(const Settings& settings) const { return settings.value(name).has_value(); }
    void write(Settings& settings, const T& value) const { settings.set(name, SettingCodec<T>::encode(value)); }
    // Forgets the stored value: reads give the default again.
    void remove(Settings& settings) const { settings.remove(name); }
    // Atomic read-modify-write of the stored value, as Settings::update.
    void update(Settings& settings, const std::function<Json(const std::optional<Json>&)>& fn) const {
        settings.update(name, fn);
    }
    // True for the key of a Settings::changed(key) signal that concerns this setting.
    bool is(std::string_view key) const { return key == name; }
};

}  // namespace quavel
