// The sync port of the simulated controller: a plain text request answered by
// a record-count datagram and then one datagram of raw record images, which
// the test sets; the simulator does not look inside them.
#include <stdio.h>

#include "sim.h"

namespace mivosim
{

bool Controller::startSyncChannel(std::string* why)
{
    if (!openDatagram(Channel::Sync, why))
        return false;
    serveDatagrams(Channel::Sync, [this](const Record& r) { handleSync(r); });
    return true;
}

void Controller::stopSyncChannel() {}

void Controller::setSyncRecords(SyncKind kind, int robot, std::vector<std::string> images)
{
    std::lock_guard<std::mutex> lk(mu_);
    syncRecords_[{kind, robot}] = std::move(images);
}

void Controller::setSyncCount(std::optional<int32_t> count)
{
    std::lock_guard<std::mutex> lk(mu_);
    syncCount_ = count;
}

void Controller::setSyncSilent(bool silent)
{
    std::lock_guard<std::mutex> lk(mu_);
    syncSilent_ = silent;
}

void Controller::handleSync(const Record& rec)
{
    char name[32];
    int robot = 0;
    int wanted = 0;
    int used = 0;
    const std::string text = rec.bytes;  // the request carries no NUL of its own
    if (text.find('\0') != std::string::npos ||
        sscanf(text.c_str(), "%31s %d %d%n", name, &robot, &wanted, &used) != 3 ||
        size_t(used) != text.size())
        return;
    SyncKind kind;
    if (std::string(name) == "SYNC_START")
        kind = SyncKind::Motion;
    else if (std::string(name) == "SYNC_DEBUG_START")
        kind = SyncKind::Debug;
    else
        return;

    std::string images;
    int32_t count = 0;
    {
        std::lock_guard<std::mutex> lk(mu_);
        if (syncSilent_)
            return;
        auto it = syncRecords_.find({kind, robot});
        const size_t n = wanted < 0 ? 1 : size_t(wanted);
        if (it != syncRecords_.end()) {
            for (size_t i = 0; i < it->second.size() && i < n; ++i) {
                images += it->second[i];
                ++count;
            }
        }
        if (syncCount_)
            count = *syncCount_;
    }
    const uint32_t c = uint32_t(count);
    const char le[4] = {char(c & 0xFF), char((c >> 8) & 0xFF), char((c >> 16) & 0xFF),
                        char((c >> 24) & 0xFF)};
    sendFrom(Channel::Sync, std::string_view(le, 4), rec.peer, {});
    if (count > 0)
        sendFrom(Channel::Sync, images, rec.peer, {});
}

}  // namespace mivosim
