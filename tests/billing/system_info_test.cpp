/*
 * Checks the URL-encoded line that describes the PC's network, the parsing of route and resolver
 * texts, the applying and restoring of remote-view settings around a server run, and the upkeep of
 * one discovery socket per address. The network cases mostly start from FakeNetInfo::Complete()
 * and spoil one value, so a lost key points to its cause. In the remote-view cases MemoryVncStore
 * holds the settings and FakeVncProgram records starts and ends, so no server runs. LinuxNetInfo
 * and the discovery sockets work on the real machine, chiefly on its loopback addresses.
 */
#include "billing/SystemInfo.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "billing/DiscoverySockets.h"
#include "billing/NetInfo.h"
#include "billing/RemoteViewServer.h"
#include "billing/VncServerOptions.h"
#include "billing/support/FakeNetInfo.h"
#include "framework/QueryString.h"
#include "platform/IniFile.h"

namespace {

using Values = std::map<std::wstring, std::wstring>;

// Decodes into a sorted map, so comparisons made through it say nothing about the order of the
// keys in the text.
Values Parse(const std::wstring& text)
{
    std::map<std::wstring, std::wstring> values;
    ParseQueryString(text, values);
    return values;
}

TEST(SystemInfoTest, CompleteInterfaceGivesAllSixKeysUrlEncoded)
{
    FakeNetInfo info = FakeNetInfo::Complete();
    // The hex escape ends at the blank, so this is U+00E9, which is the two bytes C3 A9 in UTF-8
    // and travels as %C3%A9.
    info.hostName = L"Caf\x00e9 PC&1";
    const std::wstring text = BuildSystemInfoText(info);
    // With fewer than two characters size() - 2 would wrap around and substr would throw, so the
    // test ends here instead.
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), L"\r\n");
    // Blanks, "&" and non-ASCII characters travel encoded.
    EXPECT_NE(text.find(L"hostname=Caf%C3%A9+PC%261"), std::wstring::npos);
    EXPECT_NE(text.find(L"dns=192.168.1.1+8.8.8.8"), std::wstring::npos);
    // Comparing the whole map also catches an extra key. The searches in the raw text above are
    // still needed, since decoding alone would not show how the values were encoded.
    EXPECT_EQ(Parse(text), (Values{{L"hostname", L"Caf\x00e9 PC&1"},
                                   {L"mac", L"00:1A:2B:3C:4D:5E"},
                                   {L"gateway", L"192.168.1.1"},
                                   {L"netmask", L"255.255.255.0"},
                                   {L"dns", L"192.168.1.1 8.8.8.8"},
                                   {L"speed", L"1000M"}}));
}

TEST(SystemInfoTest, LineBreaksAndTabsInTheHostNameAreCleaned)
{
    FakeNetInfo info = FakeNetInfo::Complete();
    // Passed on as it is, this name would end the line early and let its second half be read as a
    // line of its own.
    info.hostName = L"x\r\nservercmd shutdown\tnow";
    const std::wstring text = BuildSystemInfoText(info);
    // The first control character found has to be the CR of the closing line end, which sits two
    // places before the end.
    EXPECT_EQ(text.find_first_of(L"\r\n\t"), text.size() - 2);
    const std::wstring hostName = Parse(text)[L"hostname"];
    EXPECT_EQ(hostName.find_first_of(L"\r\n\t"), std::wstring::npos);
    // Each character is replaced by one blank, so CR LF leaves two blanks after the x and the tab
    // leaves one.
    EXPECT_EQ(hostName, L"x  servercmd shutdown now");
}

// Each value needs the one before it: the first missing one ends the list.
TEST(SystemInfoTest, StopsAtTheFirstMissingValue)
{
    struct Case {
        const char* name;
        void (*change)(FakeNetInfo&);
        std::vector<std::wstring> keys;
    };
    // The keys stand in the order in which the values depend on each other. The host name is the
    // exception: without it only its own key is missing, and the interface values still follow.
    const Case cases[] = {
        {"no interface", [](FakeNetInfo& i) { i.interfaces.clear(); }, {L"hostname"}},
        {"no Ethernet", [](FakeNetInfo& i) { i.interfaces[0].ethernet = false; }, {L"hostname"}},
        {"no mac", [](FakeNetInfo& i) { i.interfaces[0].mac.clear(); }, {L"hostname"}},
        {"no gateway", [](FakeNetInfo& i) { i.interfaces[0].gateway.clear(); }, {L"hostname", L"mac"}},
        {"no address",
         [](FakeNetInfo& i) {
             // The address goes together with the netmask, so nothing remains to work a mask out
             // from, and the list ends after the gateway.
             i.interfaces[0].netmask.clear();
             i.interfaces[0].address.clear();
         },
         {L"hostname", L"mac", L"gateway"}},
        {"no resolver",
         [](FakeNetInfo& i) { i.nameServers.reset(); },
         {L"hostname", L"mac", L"gateway", L"netmask"}},
        {"no host name",
         [](FakeNetInfo& i) { i.hostName.clear(); },
         {L"mac", L"gateway", L"netmask", L"dns", L"speed"}},
    };
    for (const Case& c : cases) {
        // A new complete set for each case, so that the changes do not add up.
        FakeNetInfo info = FakeNetInfo::Complete();
        c.change(info);
        std::vector<std::wstring> keys;
        for (const auto& [key, value] : Parse(BuildSystemInfoText(info))) {
            keys.push_back(key);
        }
        std::vector<std::wstring> expected = c.keys;
        // The map hands out its keys sorted, while the cases list them in order of dependence.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(keys, expected) << c.name;
    }
    FakeNetInfo onlyName = FakeNetInfo::Complete();
    onlyName.interfaces.clear();
    // The exact text shows that a single key carries no separator after it and that the line end
    // is sent even when no value is left.
    EXPECT_EQ(BuildSystemInfoText(onlyName), L"hostname=PC01\r\n");
    onlyName.hostName.clear();
    EXPECT_EQ(BuildSystemInfoText(onlyName), L"\r\n");
}

// Virtual Ethernet devices come first in index order; the values belong to the interface that
// carries the PC's address and its default route.
TEST(SystemInfoTest, TakesTheInterfaceOfTheDefaultRoute)
{
    FakeNetInfo info = FakeNetInfo::Complete();
    NetInterfaceInfo virtualDevice;
    virtualDevice.name = "ifb0";
    virtualDevice.index = 1;
    virtualDevice.ethernet = true;
    virtualDevice.mac = L"AA:AA:AA:AA:AA:AA";
    NetInterfaceInfo loopback;
    loopback.name = "lo";
    loopback.address = L"127.0.0.1";
    // Both go in front, so the complete interface moves from position 0 to 2. The virtual device
    // is Ethernet with a mac but is given no address or gateway here; taking simply the first
    // Ethernet device would report AA:AA:AA:AA:AA:AA.
    info.interfaces.insert(info.interfaces.begin(), {loopback, virtualDevice});
    EXPECT_EQ(Parse(BuildSystemInfoText(info))[L"mac"], L"00:1A:2B:3C:4D:5E");

    // Without a default route: the first Ethernet interface with an address.
    info.interfaces[2].gateway.clear();
    EXPECT_EQ(Parse(BuildSystemInfoText(info))[L"mac"], L"00:1A:2B:3C:4D:5E");
}

TEST(SystemInfoTest, SpeedTable)
{
    // The general rule divides by 1048576 and drops the fraction: 10000000 gives 9.54, so "9M",
    // and 2500000000 gives 2384.2, so "2384M". The rates 1000000000 and 100000000 are exceptions
    // with round names, as the division would give 953 and 95. One bit below 1048576 gives 0,
    // which is shown as "-".
    const std::pair<uint64_t, const wchar_t*> table[] = {
        {1000000000ull, L"1000M"}, {100000000ull, L"100M"},    {10000000ull, L"9M"},  {0ull, L"-"},
        {2500000000ull, L"2384M"}, {10000000000ull, L"9536M"}, {54000000ull, L"51M"}, {1048575ull, L"-"},
    };
    for (const auto& [bits, text] : table) {
        EXPECT_EQ(GetAdapterSpeedText(bits), text) << bits;
    }
    // The interface's speed in Mb/s; unknown speeds give "-".
    FakeNetInfo info = FakeNetInfo::Complete();
    // The interface holds Mb/s and the table takes bits per second, so 10 has to arrive there as
    // 10000000 to give "9M".
    info.interfaces[0].speedMbps = 10;
    EXPECT_EQ(Parse(BuildSystemInfoText(info))[L"speed"], L"9M");
    info.interfaces[0].speedMbps = -1;
    EXPECT_EQ(Parse(BuildSystemInfoText(info))[L"speed"], L"-");
}

TEST(NetInfoTest, ReadsTheDefaultGatewayOfEachInterface)
{
    // Addresses in this table are hex with the lowest byte first: 0101A8C0 reads backwards as
    // C0.A8.01.01, which is 192.168.1.1. In the flags, 1 means up and 2 means through a gateway,
    // so 0003 is needed; eth1 with 0002 is left out. Destination 00000000 marks a default route.
    const std::string routes =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
        "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
        "eth1\t00000000\t0100000A\t0002\t0\t0\t0\t00000000\t0\t0\t0\n" // not up
        "eth2\t00000000\t0100000A\t0003\t0\t0\t200\t00000000\t0\t0\t0\n"
        "eth2\t00000000\t0200000A\t0003\t0\t0\t300\t00000000\t0\t0\t0\n" // second default: first wins
        "bad\tzz\t0100000A\t0003\n"
        "short\n";
    // The equal maps also show that the line with a destination that is no hex number and the line
    // with one field are passed over.
    EXPECT_EQ(ParseDefaultGateways(routes),
              (std::map<std::string, std::wstring>{{"eth0", L"192.168.1.1"}, {"eth2", L"10.0.0.1"}}));
    EXPECT_TRUE(ParseDefaultGateways("").empty());
}

// The loopback interface is up on every machine: its values show the readers at work.
TEST(NetInfoTest, ReadsThisMachinesInterfaces)
{
    LinuxNetInfo info;
    const auto interfaces = info.Interfaces();
    const auto loopback = std::find_if(interfaces.begin(), interfaces.end(),
                                       [](const NetInterfaceInfo& i) { return i.name == "lo"; });
    // The checks below go through this iterator, so a missing "lo" has to end the test here.
    ASSERT_NE(loopback, interfaces.end());
    EXPECT_EQ(loopback->address, L"127.0.0.1");
    EXPECT_EQ(loopback->netmask, L"255.0.0.0");
    EXPECT_FALSE(loopback->ethernet);
    EXPECT_GT(loopback->index, 0);
    // The order by index matters to a choice that takes the first matching interface.
    EXPECT_TRUE(std::is_sorted(
        interfaces.begin(), interfaces.end(),
        [](const NetInterfaceInfo& a, const NetInterfaceInfo& b) { return a.index < b.index; }));
    EXPECT_FALSE(info.HostName().empty());
    const std::wstring text = BuildSystemInfoText(info);
    // Which keys appear depends on the machine, so only the line end is checked.
    EXPECT_EQ(text.substr(text.size() - 2), L"\r\n");
}

TEST(NetInfoTest, ReadsTheNameServers)
{
    // Leading blanks, a tab as separator and an IPv6 address are accepted and the order of the
    // lines is kept. A value that is no address is dropped, and so is nameserverx, because the
    // keyword has to match as a whole word.
    const std::string resolv =
        "# generated\nsearch cafe.lan\nnameserver 192.168.1.1\n  nameserver\t8.8.8.8 \n"
        "nameserver ::1\nnameserver not-an-address\nnameserverx 1.2.3.4\n";
    EXPECT_EQ(ParseNameServers(resolv), (std::vector<std::wstring>{L"192.168.1.1", L"8.8.8.8", L"::1"}));
}

// ---------------------------------------------------------------- remote-view settings

class MemoryVncStore : public VncSettingsStore {
public:
    // Empty until a test or a Write fills it. Read then leaves the caller's settings as they were
    // and still returns true, so the caller goes on with its initial values.
    std::optional<VncServerSettings> stored;
    bool writable = true;
    int writes = 0;

    bool Read(VncServerSettings& settings) override
    {
        if (stored) {
            settings = *stored;
        }
        return true;
    }
    bool Write(const VncServerSettings& settings) override
    {
        // A refused write leaves the stored values untouched.
        if (!writable) {
            return false;
        }
        stored = settings;
        ++writes;
        return true;
    }
};

// Differs from the initial settings in the wallpaper flag and the port, so a restore that wrote
// the initial values would be noticed.
VncServerSettings Installed()
{
    VncServerSettings settings;
    settings.useVncAuthentication = 1;
    settings.removeWallpaper = 1;
    settings.runControlInterface = 1;
    settings.blockRemoteInput = 0;
    settings.rfbPort = 5901;
    return settings;
}

TEST(VncServerOptionsTest, ApplyThenRestore)
{
    MemoryVncStore store;
    store.stored = Installed();
    VncServerOptions options(store);
    // The first argument applies (true) or restores (false); the second becomes blockRemoteInput
    // while applied. The other three flags go to 0, and port 5901 stays because it is not the
    // default one.
    ASSERT_TRUE(options.SetVncServerOptions(true, true));
    EXPECT_EQ(*store.stored, (VncServerSettings{0, 0, 0, 1, 5901}));
    ASSERT_TRUE(options.SetVncServerOptions(false, false));
    EXPECT_EQ(*store.stored, Installed());
}

TEST(VncServerOptionsTest, TheDefaultPortMovesTo6900)
{
    MemoryVncStore store;
    store.stored = VncServerSettings{};
    VncServerOptions options(store);
    ASSERT_TRUE(options.SetVncServerOptions(true, false));
    // Port 5900 is replaced by 6900, while the 5901 of the test above is kept.
    EXPECT_EQ(*store.stored, (VncServerSettings{0, 0, 0, 0, 6900}));
}

// A second apply (view opened twice, or start then monitor) must not take the applied values
// for the originals.
TEST(VncServerOptionsTest, ApplyTwiceStillRestoresTheOriginals)
{
    MemoryVncStore store;
    store.stored = Installed();
    VncServerOptions options(store);
    ASSERT_TRUE(options.SetVncServerOptions(true, false));
    ASSERT_TRUE(options.SetVncServerOptions(true, true));
    // The second apply still takes effect: only the originals are kept from the first one, not the
    // blocking of input.
    EXPECT_EQ(store.stored->blockRemoteInput, 1);
    ASSERT_TRUE(options.SetVncServerOptions(false, false));
    EXPECT_EQ(*store.stored, Installed());
    // After the restore a new apply reads the store again.
    store.stored->rfbPort = 5905;
    ASSERT_TRUE(options.SetVncServerOptions(true, false));
    ASSERT_TRUE(options.SetVncServerOptions(false, false));
    // Originals left over from the first round would bring back 5901 here.
    EXPECT_EQ(store.stored->rfbPort, 5905);
}

TEST(VncServerOptionsTest, RestoreWithoutApplyWritesTheInitialValues)
{
    MemoryVncStore store;
    VncServerOptions options(store);
    // With no apply before it there are no originals to put back; the call still succeeds and
    // fills the empty store.
    ASSERT_TRUE(options.SetVncServerOptions(false, false));
    EXPECT_EQ(*store.stored, (VncServerSettings{1, 0, 1, 0, 5900}));
}

TEST(VncServerOptionsTest, AStoreThatCannotBeWrittenGivesFalse)
{
    MemoryVncStore store;
    store.writable = false;
    VncServerOptions options(store);
    EXPECT_FALSE(options.SetVncServerOptions(true, false));
    // The restore has to report the refused write as well, even after an apply that failed.
    EXPECT_FALSE(options.SetVncServerOptions(false, false));
}

TEST(VncServerOptionsTest, SettingsBecomeServerArguments)
{
    using Arguments = std::vector<std::string>;
    EXPECT_EQ(BuildVncServerArguments(VncServerSettings{0, 0, 0, 1, 6900}),
              (Arguments{"/usr/bin/x11vnc", "-rfbport", "6900", "-nopw", "-viewonly", "-timeout", "120",
                         "-nevershared", "-dontdisconnect", "-noshm"}));
    // Turning the four flags around swaps -nopw for -usepw, adds -solid and drops -viewonly; the
    // port follows the settings and the other arguments stay the same.
    EXPECT_EQ(BuildVncServerArguments(VncServerSettings{1, 1, 1, 0, 5901}),
              (Arguments{"/usr/bin/x11vnc", "-rfbport", "5901", "-usepw", "-solid", "-timeout", "120",
                         "-nevershared", "-dontdisconnect", "-noshm"}));
}

TEST(VncServerOptionsTest, IniStoreKeepsTheFiveValues)
{
    // The process id keeps test runs at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vnc-store-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::wstring file = (folder / "Vantrel.ini").wstring();
    IniVncSettingsStore store(file);
    // Nothing stored yet: the server starts on 6900.
    EXPECT_EQ(ReadVncServerSettings(store).rfbPort, 6900);
    ASSERT_TRUE(store.Write(Installed()));
    // The stored 5901 comes back unchanged, as only the default port is moved.
    EXPECT_EQ(ReadVncServerSettings(store), Installed());
    // A broken port keeps the value read so far.
    ASSERT_TRUE(platform::WriteIniString(file, L"VncServer", L"RfbPort", L"99999"));
    // 99999 is above 65535, the highest port, so the value read so far is the default, which then
    // moves to 6900 as in the empty store.
    EXPECT_EQ(ReadVncServerSettings(store).rfbPort, 6900);
    std::filesystem::remove_all(folder);
}

// Stands for the server program: it keeps the arguments of each start and the ids ended, and
// decides from a count of checks when the port appears open.
class FakeVncProgram : public VncProgramControl {
public:
    std::vector<std::vector<std::string>> started;
    std::vector<pid_t> ended;
    int listensAfterChecks = 0; // the port listens from this check on; -1 never
    int checks = 0;

    pid_t Start(const std::vector<std::string>& arguments) override
    {
        started.push_back(arguments);
        // The list has already grown, so the first start gives 1001 and the second 1002.
        return static_cast<pid_t>(1000 + started.size());
    }
    void End(pid_t pid) override { ended.push_back(pid); }
    // With 2, the checks numbered 0 and 1 fail and number 2 succeeds. With -1 the first condition
    // fails and the count stands still.
    bool IsListening(int) override { return listensAfterChecks >= 0 && checks++ >= listensAfterChecks; }
};

TEST(RemoteViewServerTest, StartsWithTheAppliedSettingsAndWaitsForThePort)
{
    MemoryVncStore store;
    store.stored = VncServerSettings{};
    VncServerOptions options(store);
    FakeVncProgram program;
    program.listensAfterChecks = 2;
    std::vector<std::chrono::milliseconds> waits;
    // Pauses are recorded instead of slept, so their number and length can be compared exactly.
    VncRemoteViewServer server(store, options, program,
                               [&](std::chrono::milliseconds pause) { waits.push_back(pause); });

    EXPECT_EQ(server.Start(true), 6900);
    ASSERT_EQ(program.started.size(), 1u);
    EXPECT_EQ(program.started[0],
              (std::vector<std::string>{"/usr/bin/x11vnc", "-rfbport", "6900", "-nopw", "-viewonly",
                                        "-timeout", "120", "-nevershared", "-dontdisconnect", "-noshm"}));
    // Two checks found the port closed, the third open, then one second more.
    EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{std::chrono::seconds(1), std::chrono::seconds(1),
                                                             std::chrono::seconds(1)}));

    // A second start replaces the running server; stop ends it and puts the settings back.
    program.listensAfterChecks = -1;
    waits.clear();
    EXPECT_EQ(server.Start(false), 6900);
    EXPECT_EQ(program.ended, std::vector<pid_t>{1001});
    // The port never opens, so the waiting ends after six pauses; Start nevertheless returns the
    // port and leaves the program running for Stop to end.
    EXPECT_EQ(waits.size(), 6u);
    server.Stop();
    EXPECT_EQ(program.ended, (std::vector<pid_t>{1001, 1002}));
    // Two starts applied the settings, yet one Stop brings back the values from before the first.
    EXPECT_EQ(*store.stored, VncServerSettings{});
}

// ---------------------------------------------------------------- discovery sockets

in_addr_t Ipv4(const char* dotted)
{
    // The result is in network byte order, the same as sin_addr, so it compares directly with
    // BoundAddresses.
    in_addr address{};
    inet_pton(AF_INET, dotted, &address);
    return address.s_addr;
}

// Keeps the order of the sockets, so the expected lists below also fix where each socket stands.
// The sockets must be bound, as the address is read without a check.
std::vector<in_addr_t> BoundAddresses(const std::vector<platform::Socket>& sockets)
{
    std::vector<in_addr_t> addresses;
    for (const platform::Socket& socket : sockets) {
        addresses.push_back(platform::LocalAddress(socket.get())->sin_addr.s_addr);
    }
    return addresses;
}

TEST(DiscoverySocketsTest, OneSocketPerAddressAndOneOnLoopback)
{
    std::vector<platform::Socket> sockets;
    // The result is 1 when sockets are open, 0 when there is no address besides loopback, and -1
    // when opening failed.
    EXPECT_EQ(OpenDiscoverySockets(sockets, {}), 0);
    EXPECT_TRUE(sockets.empty());
    EXPECT_EQ(OpenDiscoverySockets(sockets, {Ipv4("127.0.0.1")}), 0);
    EXPECT_TRUE(sockets.empty());

    ASSERT_EQ(OpenDiscoverySockets(sockets, {Ipv4("127.0.0.2")}), 1);
    EXPECT_EQ(BoundAddresses(sockets), (std::vector<in_addr_t>{Ipv4("127.0.0.2"), Ipv4("127.0.0.1")}));
    const int kept = sockets[0].get();

    // A new address gets a socket; the sockets of addresses that stay are kept as they are.
    ASSERT_EQ(OpenDiscoverySockets(sockets, {Ipv4("127.0.0.2"), Ipv4("127.0.0.3")}), 1);
    ASSERT_EQ(sockets.size(), 3u);
    // The same descriptor in the same place: the socket was not replaced.
    EXPECT_EQ(sockets[0].get(), kept);
    // The new socket goes to the end, behind the loopback one.
    EXPECT_EQ(BoundAddresses(sockets)[2], Ipv4("127.0.0.3"));

    // A vanished address loses its socket; no address left empties the list.
    ASSERT_EQ(OpenDiscoverySockets(sockets, {Ipv4("127.0.0.3")}), 1);
    // Removing the first socket moves loopback to the front; the order of the others is unchanged.
    EXPECT_EQ(BoundAddresses(sockets), (std::vector<in_addr_t>{Ipv4("127.0.0.1"), Ipv4("127.0.0.3")}));
    EXPECT_EQ(OpenDiscoverySockets(sockets, {}), 0);
    EXPECT_TRUE(sockets.empty());
}

TEST(DiscoverySocketsTest, AFailedBindLeavesNoSocket)
{
    std::vector<platform::Socket> sockets;
    // Opens working sockets first, so that the failure below has something to drop.
    ASSERT_EQ(OpenDiscoverySockets(sockets, {Ipv4("127.0.0.2")}), 1);
    // 192.0.2.1 (a documentation address) is no address of this machine.
    EXPECT_EQ(OpenDiscoverySockets(sockets, {Ipv4("127.0.0.2"), Ipv4("192.0.2.1")}), -1);
    EXPECT_TRUE(sockets.empty());
}

} // namespace
