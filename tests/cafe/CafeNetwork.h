#pragma once
// The café's LAN on one machine: the test process moves into a network of its own (the server
// machine, where the billing service and the console run), and each café PC gets a network, a
// host name and a lock folder of its own, the network joined to the server's by a bridge. Nothing outside these namespaces
// is touched, and they vanish with the test's descriptors and processes.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cafe/CafeProcess.h"
#include "platform/UniqueFd.h"

class CafeNetwork {
public:
    // Why the namespaces cannot be made here (they need root); nothing when they can.
    [[nodiscard]] static std::optional<std::string> Unavailable();

    // The server's network with the PCs' (host names PC01, PC02, ...); check Ready.
    explicit CafeNetwork(int pcs);

    [[nodiscard]] bool Ready() const { return error_.empty(); }
    // What failed while the network was made.
    [[nodiscard]] const std::string& Error() const { return error_; }

    [[nodiscard]] static std::string ServerAddress() { return "192.168.29.1"; }
    // The console runs on the server machine under a host name of its own.
    [[nodiscard]] static std::string ConsoleName() { return "CONSOLE"; }
    [[nodiscard]] static std::string PcAddress(int pc);
    [[nodiscard]] static std::string PcName(int pc);
    [[nodiscard]] CafePlace Server() const { return {}; }
    [[nodiscard]] CafePlace Console() const;
    [[nodiscard]] CafePlace Pc(int pc) const;
    // Runs the action with the calling thread in the network the test started in, and back, for
    // what must be unique on the whole machine; false when the thread could not go there.
    bool Outside(const std::function<void()>& action) const;

private:
    struct PcPlace {
        platform::UniqueFd network;
        platform::UniqueFd hostName;
        platform::UniqueFd mounts;
    };
    bool Run(const CafePlace& place, std::vector<std::string> command);
    bool AddPc(int pc);

    platform::UniqueFd outside_;
    platform::UniqueFd consoleHostName_;
    std::vector<PcPlace> pcs_;
    std::string error_;
};
