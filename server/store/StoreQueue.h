#pragma once

#include "MemberStore.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace sorvane::server {

// One change or look-up waiting for a store thread.
struct StoreOp {
    enum class Kind { Fetch, Purchase, Credit };
    Kind kind;
    std::string memberId;
    int value; // the type of a purchase, the amount of a credit
    MemberStore::Done done;
    // Purchase, credit: the id the change leaves in the store; the client's (looked up before
    // the change is made) or one of the server's (new, so not looked up).
    std::string changeId = {};
    bool clientId = false;
};

// A purchase or credit with the id it will leave in the store.
inline StoreOp changeOp(StoreOp::Kind kind, std::string memberId, int value, std::string clientId,
                        MemberStore::Done done) {
    const bool fromClient = !clientId.empty();
    return {kind,
            std::move(memberId),
            value,
            std::move(done),
            fromClient ? std::move(clientId) : MemberStore::newChangeId(),
            fromClient};
}

// The hand-over from the network threads to the store's own threads.
class StoreQueue {
public:
    void push(StoreOp op) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ops.push_back(std::move(op));
        }
        m_wake.notify_one();
    }

    // Waits for work and takes up to `max` ops into `out`; false once stopped and drained, so
    // every op queued before stop() still runs.
    bool take(std::vector<StoreOp>& out, size_t max) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_wake.wait(lock, [&] { return m_stopping || !m_ops.empty(); });
        if (m_ops.empty())
            return false;
        while (!m_ops.empty() && out.size() < max) {
            out.push_back(std::move(m_ops.front()));
            m_ops.pop_front();
        }
        return true;
    }

    void stop() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<StoreOp> m_ops;
    bool m_stopping = false;
};

} // namespace sorvane::server
