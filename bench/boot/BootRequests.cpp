/*
 * Sends six form POSTs in a fixed order through one curl handle and records each one's time and
 * their sum. The bodies are built before the first request, and a reply counts only if the
 * transfer, the HTTP status and the JSON result all agree. The first failure ends the sequence,
 * leaving its path and reason in the returned struct.
 */
#include "BootRequests.h"

#include "protocol/QKBase64.h"

#include <curl/curl.h>
#include <json/reader.h>
#include <json/value.h>

#include <chrono>
#include <sstream>

namespace sorvane::bench {

const std::array<const char*, 6> kBootPaths = {
    "Apps/AppsNum.jsp", "Apps/Apps.jsp",       "Sorvane/SorvaneMemberInfo.jsp",
    "Start/Start.jsp",  "AppsADS/AppsADS.jsp", "AppsADS/AppsADSDialog.jsp",
};

namespace {

using Clock = std::chrono::steady_clock;

// curl takes any return value other than the byte count it handed over as a write error and aborts
// the transfer.
size_t collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// Element i is the body for kBootPaths[i], so the two arrays must be reordered together. The
// fourth body carries the package name as it is, the other three that have it in Base64.
std::array<std::string, 6> bodies(const BootIdentity& id) {
    QKBase64* base64 = QKBase64::getInstance();
    const std::string package = base64->Base64Encode(id.packageName.c_str());
    return {
        "",
        "PackageName=" + package,
        "MemberID=" + base64->Base64Encode(id.memberId.c_str()) + "&Version=" + id.version,
        "PackageName=" + id.packageName,
        "PackageName=" + package,
        "PackageName=" + package,
    };
}

bool succeeded(const std::string& reply) {
    Json::Value root;
    std::string errors;
    std::istringstream in(reply);
    // isObject() has to be tested before root["result"], because jsoncpp refuses a lookup by name
    // on an array or a number. A missing member reads as null, fails isInt() and gives false.
    return Json::parseFromStream(Json::CharReaderBuilder(), in, &root, &errors) && root.isObject() &&
           root["result"].isInt() && root["result"].asInt() == 1;
}

} // namespace

RoundTrips timeBootRequests(const std::string& baseUrl, const BootIdentity& identity) {
    RoundTrips trips;
    CURL* easy = curl_easy_init();
    if (!easy) {
        trips.error = "no curl handle";
        return trips;
    }
    curl_slist* headers =
        curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded; charset=utf-8");
    std::string reply;
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, 10L);
    const std::array<std::string, 6> forms = bodies(identity);
    trips.ok = true;
    for (size_t i = 0; i < kBootPaths.size() && trips.ok; ++i) {
        const std::string url = baseUrl + kBootPaths[i];
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        // curl keeps only the pointer, so forms must outlive the transfer. Setting it also makes
        // the request a POST, even with the empty first body.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, forms[i].c_str());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(forms[i].size()));
        // collect only appends, so an old reply left here would be parsed ahead of the new one.
        reply.clear();
        const auto start = Clock::now();
        const CURLcode rc = curl_easy_perform(easy);
        // Taken before the reply is parsed. The handle is new in each call, so the first time
        // includes connecting.
        trips.ms[i] = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        long code = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        if (rc != CURLE_OK || code != 200 || !succeeded(reply)) {
            trips.ok = false;
            trips.error =
                std::string(kBootPaths[i]) + ": " +
                (rc != CURLE_OK ? curl_easy_strerror(rc) : "HTTP " + std::to_string(code) + " " + reply);
        }
        trips.totalMs += trips.ms[i];
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    return trips;
}

} // namespace sorvane::bench
