#pragma once
// Owners of libcurl handles, and its errors with the call's name and CURLcode.

#include <curl/curl.h>

#include <string>

#include "Platform/CallError.h"

namespace quavel {

// code() is the CURLcode.
class CurlError : public CallError {
public:
    CurlError(const std::string& call, int code, const std::string& detail = {});
};

// "curl_easy_perform: Timeout was reached (CURLcode 28): <detail>"
std::string curlErrorText(const char* call, CURLcode code, const std::string& detail = {});

// One easy handle: movable, not copyable, cleaned up on destruction. Creating
// one also runs libcurl's global initialisation once per process.
class CurlEasy {
public:
    CurlEasy();  // throws CurlError when libcurl cannot make a handle
    ~CurlEasy();
    CurlEasy(CurlEasy&& other) noexcept;
    CurlEasy& operator=(CurlEasy&& other) noexcept;
    CurlEasy(const CurlEasy&) = delete;
    CurlEasy& operator=(const CurlEasy&) = delete;

    CURL* get() const { return handle_; }

    // curl_easy_setopt that throws CurlError naming the option on failure.
    template <typename T>
    void set(CURLoption option, T value, const char* name) {
        if (const CURLcode rc = curl_easy_setopt(handle_, option, value); rc != CURLE_OK)
            throw CurlError(std::string("curl_easy_setopt(") + name + ")", rc);
    }

private:
    CURL* handle_ = nullptr;
};

// A multi handle driving one easy handle, so that another thread can wake its
// wait (curl_multi_wakeup). Not movable; the easy handle is removed before
// the multi handle is cleaned up.
class CurlMulti {
public:
    explicit CurlMulti(CURL* easy);  // throws CurlError
    ~CurlMulti();
    CurlMulti(const CurlMulti&) = delete;
    CurlMulti& operator=(const CurlMulti&) = delete;

    CURLM* get() const { return handle_; }

private:
    CURLM* handle_ = nullptr;
    CURL* easy_ = nullptr;
};

// A header list (curl_slist): movable, not copyable, freed on destruction.
class CurlHeaderList {
public:
    CurlHeaderList() = default;
    ~CurlHeaderList();
    CurlHeaderList(CurlHeaderList&& other) noexcept;
    CurlHeaderList& operator=(CurlHeaderList&& other) noexcept;
    CurlHeaderList(const CurlHeaderList&) = delete;
    CurlHeaderList& operator=(const CurlHeaderList&) = delete;

    void append(const std::string& line);  // throws CurlError when out of memory
    curl_slist* get() const { return list_; }

private:
    curl_slist* list_ = nullptr;
};

}  // namespace quavel
