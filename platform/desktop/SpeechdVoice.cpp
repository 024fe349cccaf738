#include "platform/desktop/SpeechdVoice.h"

#include <poll.h>
#include <signal.h>
#include <speech-dispatcher/libspeechd.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <set>

namespace platform::desktop {
namespace {

constexpr double kConnectSeconds = 1.0;  // longest wait of a sentence for the connection
constexpr double kAnswerSeconds = 0.75;  // a server slower than this to answer counts as hung
constexpr double kAskSeconds = 0.2;      // during a wait the server is asked something this often
constexpr double kStepSeconds = 0.001;   // a waiting sentence's step

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// True once the server has closed its end (it died). Polls our own duplicate of the connection's
// socket: libspeechd closes its own descriptor when the server goes, and a call into libspeechd
// after that may crash, so this is asked before every call.
bool HungUp(int fd) {
    pollfd p{fd, POLLRDHUP, 0};
    return poll(&p, 1, 0) != 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace

// What the game's thread, the worker and libspeechd's event thread share.
struct SpeechdVoice::Link {
    enum class State { kConnecting, kReady, kDead };
    enum class Op { kSay, kCancel, kAsk, kQuit };
    struct Command {
        Op op;
        std::string text;
    };

    std::mutex mutex;
    std::condition_variable changed;
    State state = State::kConnecting;
    std::string reason;            // why the server is dead
    std::deque<Command> commands;  // for the worker, oldest first
    double busySince = -1;         // Now() when the worker's current command began; -1 idle
    int unanswered = 0;            // sentences sent or waiting to be, whose message id is not back
    std::set<size_t> speaking;     // message ids neither ended nor cancelled yet
    std::set<size_t> endedEarly;   // ids whose end came before spd_say returned them
    bool workerDone = false;

    bool Idle() const { return unanswered == 0 && speaking.empty(); }
    void Die(std::string why) {
        if (state == State::kDead) return;
        state = State::kDead;
        reason = std::move(why);
    }
    void Ended(size_t id) {
        if (speaking.erase(id) == 0) endedEarly.insert(id);
    }
};

namespace {

// libspeechd calls back with nothing but the client's id: the links by client id. Never freed, so
// that an event thread still running at exit finds it intact.
struct Registry {
    std::mutex mutex;
    std::map<size_t, std::weak_ptr<SpeechdVoice::Link>> links;
};
Registry& TheRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

void OnEvent(size_t msgId, size_t clientId, SPDNotificationType) {
    Registry& r = TheRegistry();
    std::shared_ptr<SpeechdVoice::Link> link;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.links.find(clientId);
        if (it != r.links.end()) link = it->second.lock();
    }
    if (!link) return;
    {
        std::lock_guard<std::mutex> lock(link->mutex);
        link->Ended(msgId);
    }
    link->changed.notify_all();
}

// The worker: connects, then runs the game's commands one at a time. Only it calls libspeechd.
void Work(std::shared_ptr<SpeechdVoice::Link> link) {
    using Link = SpeechdVoice::Link;
    auto finish = [&link](std::string why) {
        {
            std::lock_guard<std::mutex> lock(link->mutex);
            link->Die(std::move(why));
            link->workerDone = true;
        }
        link->changed.notify_all();
    };

    char* error = nullptr;
    SPDConnection* c = spd_open2("krushing-zeru", "main", nullptr, SPD_MODE_THREADED, nullptr, 1, &error);
    if (c == nullptr) {
        std::string why = "cannot connect";
        if (error != nullptr && *error != '\0') why += std::string(" (") + error + ")";
        std::free(error);
        finish(why);
        return;
    }
    const int fd = dup(c->socket);
    c->callback_end = &OnEvent;
    c->callback_cancel = &OnEvent;
    int clientId = -1;
    if (fd >= 0 && spd_set_notification_on(c, SPD_END) == 0 && spd_set_notification_on(c, SPD_CANCEL) == 0)
        clientId = spd_get_client_id(c);
    if (clientId < 0) {
        spd_close(c);
        if (fd >= 0) close(fd);
        finish("the server refused the connection's set-up");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(TheRegistry().mutex);
        TheRegistry().links[static_cast<size_t>(clientId)] = link;
    }
    {
        std::lock_guard<std::mutex> lock(link->mutex);
        if (link->state == Link::State::kConnecting) link->state = Link::State::kReady;
    }
    link->changed.notify_all();

    bool hungUp = false;
    for (;;) {
        Link::Command command;
        {
            std::unique_lock<std::mutex> lock(link->mutex);
            link->changed.wait(lock, [&] { return !link->commands.empty() || link->state == Link::State::kDead; });
            if (link->state == Link::State::kDead || link->commands.front().op == Link::Op::kQuit) break;
            command = std::move(link->commands.front());
            link->commands.pop_front();
            link->busySince = Now();
        }
        hungUp = HungUp(fd);
        bool ok = !hungUp;
        int msgId = -1;
        if (ok) {
            switch (command.op) {
                case Link::Op::kSay:
                    msgId = spd_say(c, SPD_MESSAGE, command.text.c_str());
                    ok = msgId >= 0;
                    break;
                case Link::Op::kCancel: ok = spd_cancel(c) == 0; break;
                case Link::Op::kAsk: {
                    char* module = spd_get_output_module(c);
                    ok = module != nullptr;
                    std::free(module);
                    break;
                }
                case Link::Op::kQuit: break;
            }
        }
        {
            std::lock_guard<std::mutex> lock(link->mutex);
            link->busySince = -1;
            if (command.op == Link::Op::kSay) {
                --link->unanswered;
                if (ok && link->endedEarly.erase(static_cast<size_t>(msgId)) == 0)
                    link->speaking.insert(static_cast<size_t>(msgId));
            }
            if (!ok) link->Die(hungUp ? "the server went away" : "the server refused a command");
        }
        link->changed.notify_all();
        if (!ok) break;
    }
    {
        std::lock_guard<std::mutex> lock(TheRegistry().mutex);
        TheRegistry().links.erase(static_cast<size_t>(clientId));
    }
    if (!hungUp && !HungUp(fd)) spd_cancel(c);  // nothing of ours goes on speaking after us
    spd_close(c);
    close(fd);
    finish("the connection was closed");
}

}  // namespace

SpeechdVoice::SpeechdVoice(Window* watch, Fallback fallback)
    : watch_(watch), makeFallback_(std::move(fallback)), link_(std::make_shared<Link>()) {
    // A write to a server that has just died raises SIGPIPE, which would end the game; the failed
    // write is reported and handled instead.
    struct sigaction old {};
    if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);
    worker_ = std::thread(&Work, link_);
}

SpeechdVoice::~SpeechdVoice() {
    {
        std::lock_guard<std::mutex> lock(link_->mutex);
        link_->commands.clear();
        if (link_->state == Link::State::kReady) {
            link_->commands.push_back({Link::Op::kQuit, {}});
        } else {
            link_->Die("the game ended");
        }
    }
    link_->changed.notify_all();
    // The program's end waits for this: a few milliseconds with a live server, and never long for a
    // hung one, whose worker is left to the process's end.
    std::unique_lock<std::mutex> lock(link_->mutex);
    bool done = link_->changed.wait_for(lock, std::chrono::milliseconds(30), [this] { return link_->workerDone; });
    lock.unlock();
    if (done) {
        worker_.join();
    } else {
        worker_.detach();
    }
}

bool SpeechdVoice::WaitConnected(double seconds, std::string& reason) {
    std::unique_lock<std::mutex> lock(link_->mutex);
    bool settled = link_->changed.wait_for(lock, std::chrono::duration<double>(seconds),
                                           [this] { return link_->state != Link::State::kConnecting; });
    if (!settled) {
        link_->Die("no answer within " + std::to_string(static_cast<int>(seconds * 1000)) + " ms");
        link_->changed.notify_all();
    }
    if (link_->state == Link::State::kReady) return true;
    reason = link_->reason;
    return false;
}

void SpeechdVoice::FallBack(const std::string& reason) {
    {
        std::lock_guard<std::mutex> lock(link_->mutex);
        link_->Die(reason);
        link_->commands.clear();
    }
    link_->changed.notify_all();
    std::fprintf(stderr, "krushing-zeru: speech-dispatcher: %s; the embedded voice speaks from now on\n",
                 reason.c_str());
    fallback_ = makeFallback_();
}

void SpeechdVoice::Hush() {
    {
        std::lock_guard<std::mutex> lock(link_->mutex);
        for (auto it = link_->commands.begin(); it != link_->commands.end();) {
            if (it->op == Link::Op::kSay) {
                --link_->unanswered;
                it = link_->commands.erase(it);
            } else {
                ++it;
            }
        }
        link_->speaking.clear();
        if (link_->state == Link::State::kReady) link_->commands.push_back({Link::Op::kCancel, {}});
    }
    link_->changed.notify_all();
}

void SpeechdVoice::Speak(std::string_view text, int32_t flags) {
    if (fallback_) {
        fallback_->Speak(text, flags);
        return;
    }
    if (watch_ != nullptr && watch_->SpeechCut()) return;
    std::string reason;
    if (!WaitConnected(kConnectSeconds, reason)) {
        FallBack(reason);
        fallback_->Speak(text, flags);
        return;
    }
    Link& link = *link_;
    {
        std::lock_guard<std::mutex> lock(link.mutex);
        if (link.unanswered == 0) link.endedEarly.clear();  // ends of sentences cut and forgotten
        link.commands.push_back({Link::Op::kSay, std::string(text)});
        ++link.unanswered;
    }
    link.changed.notify_all();
    if ((flags & 1) != 0) return;

    double asked = Now();
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(link.mutex);
            double now = Now();
            if (link.state == Link::State::kReady && link.busySince >= 0 && now - link.busySince > kAnswerSeconds)
                link.Die("no answer within " + std::to_string(static_cast<int>(kAnswerSeconds * 1000)) + " ms");
            if (link.state == Link::State::kDead) {
                reason = link.reason;
                lock.unlock();
                FallBack(reason);  // this sentence is lost with the server
                return;
            }
            if (link.Idle()) return;
            // A hung server sends no end: ask it something now and then, and time the answer.
            if (link.busySince < 0 && link.commands.empty() && now - asked > kAskSeconds) {
                link.commands.push_back({Link::Op::kAsk, {}});
                asked = now;
                lock.unlock();
                link.changed.notify_all();
            } else if (watch_ == nullptr) {
                link.changed.wait_for(lock, std::chrono::duration<double>(kStepSeconds));
            }
        }
        if (watch_ != nullptr && watch_->WatchSentence(kStepSeconds)) {
            Hush();
            return;
        }
    }
}

}  // namespace platform::desktop
