/*
 * Ties each raw libcurl pointer to one owner and turns failing results into CurlError. A move
 * hands the pointer over and leaves null behind, so the old owner has nothing left to free. A
 * multi handle only borrows its easy handle, which must outlive it, because the destructor still
 * detaches it.
 */
#include "Platform/Curl.h"

#include <mutex>
#include <utility>

namespace quavel {

std::string curlErrorText(const char* call, CURLcode code, const std::string& detail) {
    std::string out = std::string(call) + ": " + curl_easy_strerror(code) + " (CURLcode " +
                      std::to_string(int(code)) + ")";
    if (!detail.empty()) out += ": " + detail;
    return out;
}

CurlError::CurlError(const std::string& call, int code, const std::string& detail)
    : CallError(call, code, curlErrorText(call.c_str(), CURLcode(code), detail)) {}

CurlEasy::CurlEasy() {
    static std::once_flag once;
    static CURLcode initResult = CURLE_OK;
    // The result is kept in a static, so after a failed initialisation each later constructor
    // throws the same code without trying again.
    std::call_once(once, [] { initResult = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (initResult != CURLE_OK) throw CurlError("curl_global_init", initResult);
    handle_ = curl_easy_init();
    if (!handle_) throw CurlError("curl_easy_init", CURLE_FAILED_INIT);
}

CurlEasy::~CurlEasy() {
    if (handle_) curl_easy_cleanup(handle_);
}

CurlEasy::CurlEasy(CurlEasy&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

CurlEasy& CurlEasy::operator=(CurlEasy&& other) noexcept {
    if (this != &other) {
        if (handle_) curl_easy_cleanup(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

CurlMulti::CurlMulti(CURL* easy) : handle_(curl_multi_init()) {
    if (!handle_) throw CurlError("curl_multi_init", CURLE_FAILED_INIT);
    // A constructor that throws gets no destructor call, so the multi handle is freed here. The
    // CURLMcode is not a CURLcode, so its text travels as the detail.
    if (const CURLMcode rc = curl_multi_add_handle(handle_, easy); rc != CURLM_OK) {
        curl_multi_cleanup(handle_);
        throw CurlError("curl_multi_add_handle", CURLE_FAILED_INIT, curl_multi_strerror(rc));
    }
    easy_ = easy;
}

CurlMulti::~CurlMulti() {
    curl_multi_remove_handle(handle_, easy_);
    curl_multi_cleanup(handle_);
}

CurlHeaderList::~CurlHeaderList() { curl_slist_free_all(list_); }

CurlHeaderList::CurlHeaderList(CurlHeaderList&& other) noexcept : list_(std::exchange(other.list_, nullptr)) {}

CurlHeaderList& CurlHeaderList::operator=(CurlHeaderList&& other) noexcept {
    if (this != &other) {
        curl_slist_free_all(list_);
        list_ = std::exchange(other.list_, nullptr);
    }
    return *this;
}

void CurlHeaderList::append(const std::string& line) {
    // On failure curl_slist_append returns null and leaves the old list intact; list_ keeps it for
    // the destructor.
    curl_slist* grown = curl_slist_append(list_, line.c_str());
    if (!grown) throw CurlError("curl_slist_append", CURLE_OUT_OF_MEMORY);
    list_ = grown;
}

}  // namespace quavel
