#include "tests/testkit/PortDirectory.h"
#include "tests/testkit/PtyPair.h"
#include "platform/NetworkAddress.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>

using platform::NetworkAddress;

TEST(NetworkAddress, ReadsRawAndTelnetEntriesWithEveryKindOfHost)
{
    using P = NetworkAddress::Protocol;
    const struct {
        const char* line;
        P protocol;
        const char* host;
        std::uint16_t port;
        const char* hostPort;
        bool tls = false;
        const char* ca = "";
        const char* serverName = "";
    } cases[] = {
        {"tcp://127.0.0.1:2000", P::RawTcp, "127.0.0.1", 2000, "127.0.0.1:2000"},
        {"rfc2217://192.168.7.20:3001", P::Rfc2217, "192.168.7.20", 3001, "192.168.7.20:3001"},
        {"rfc2217://[::1]:4000", P::Rfc2217, "::1", 4000, "[::1]:4000"},
        {"tcp://[fe80::1%lo]:1", P::RawTcp, "fe80::1%lo", 1, "[fe80::1%lo]:1"},
        {"tcp://bench-3.lab.example:65535", P::RawTcp, "bench-3.lab.example", 65535, "bench-3.lab.example:65535"},
        {"RFC2217://companion:7000", P::Rfc2217, "companion", 7000, "companion:7000"},
        {"rfc2217+tls://bench-3:3001\n", P::Rfc2217, "bench-3", 3001, "bench-3:3001", true},
        {"TCP+TLS://[::1]:4000\r\nCA=certs/ca.pem\r\nservername=bench-3.lab.example\r\n", P::RawTcp, "::1", 4000,
         "[::1]:4000", true, "certs/ca.pem", "bench-3.lab.example"},
    };
    for (const auto& c : cases) {
        NetworkAddress address;
        std::string problem;
        ASSERT_TRUE(platform::parseNetworkEntry(c.line, address, problem)) << c.line << ": " << problem;
        EXPECT_EQ(address.protocol, c.protocol) << c.line;
        EXPECT_EQ(address.host, c.host) << c.line;
        EXPECT_EQ(address.port, c.port) << c.line;
        EXPECT_EQ(address.hostPort(), c.hostPort) << c.line;
        EXPECT_EQ(address.tls, c.tls) << c.line;
        EXPECT_EQ(address.ca, c.ca) << c.line;
        EXPECT_EQ(address.serverName, c.serverName) << c.line;
    }
}

TEST(NetworkAddress, SaysWhatIsWrongWithAMalformedLine)
{
    const struct {
        const char* line;
        const char* problem;
    } cases[] = {
        {"", "the entry is empty"},
        {"telnet://host:23", "unknown scheme 'telnet': use tcp:// or rfc2217://"},
        {"host:2000", "no scheme: write tcp://HOST:PORT or rfc2217://HOST:PORT"},
        {"tcp://host", "no port: write tcp://HOST:PORT"},
        {"rfc2217://[::1]", "no port: write rfc2217://HOST:PORT"},
        {"tcp://host:", "no port after the ':'"},
        {"tcp://:2000", "no host before the port"},
        {"tcp://host:0", "the port 0 is out of range 1..65535"},
        {"tcp://host:65536", "the port 65536 is out of range 1..65535"},
        {"tcp://host:99999999999", "the port 99999999999 is out of range 1..65535"},
        {"tcp://host:20a0", "the port '20a0' is not a number"},
        {"tcp://host:-1", "the port '-1' is not a number"},
        {"tcp://host:2000 ", "blanks after the address"},
        {"tcp://host:2000\t", "blanks after the address"},
        {" tcp://host:2000", "blanks before the address"},
        {"tcp://host :2000", "blanks inside the address"},
        {"tcp://host:2000/", "nothing but HOST:PORT may follow the scheme"},
        {"tcp://user@host:2000", "nothing but HOST:PORT may follow the scheme"},
        {"tcp://300.1.1.1:2000", "'300.1.1.1' is not an IPv4 address"},
        {"tcp://::1:2000", "an IPv6 address goes in brackets: [::1]"},
        {"tcp://[::g]:2000", "'::g' is not an IPv6 address"},
        {"tcp://[::1:2000", "an IPv6 address must end with ']'"},
        {"tcp://bad_name:2000", "'bad_name' is not a host name"},
        {"tcp://-lead.example:2000", "'-lead.example' is not a host name"},
        {"ssh+tls://host:22", "unknown scheme 'ssh+tls': use tcp:// or rfc2217://, with +tls after it"},
        {"tcp+tls://host", "no port: write tcp+tls://HOST:PORT"},
        {"tcp://host:1\nca=/c.pem", "line 2 \"ca=/c.pem\": a plain entry takes no KEY=VALUE lines: write tcp+tls:// or rfc2217+tls:// for TLS"},
        {"tcp+tls://host:1\n\nca=/c.pem", "line 2 \"\": an empty line"},
        {"tcp+tls://host:1\npassword=x", "line 2 \"password=x\": unknown key 'password': use ca, cert, key or servername"},
        {"tcp+tls://host:1\nca", "line 2 \"ca\": no '=': write KEY=VALUE with KEY one of ca, cert, key, servername"},
        {"tcp+tls://host:1\nca=", "line 2 \"ca=\": no value after 'ca='"},
        {"tcp+tls://host:1\nca = /c.pem", "line 2 \"ca = /c.pem\": blanks around '='"},
        {"tcp+tls://host:1\n ca=/c.pem", "line 2 \" ca=/c.pem\": blanks before the key"},
        {"tcp+tls://host:1\nca=/c.pem ", "line 2 \"ca=/c.pem \": blanks after the value"},
        {"tcp+tls://host:1\nca=/a\x1b.pem", "line 2 \"ca=/a\\x1b.pem\": the value holds a control character"},
        {"tcp+tls://host:1\nca=/a.pem\nCA=/b.pem", "line 3 \"CA=/b.pem\": 'ca' is given twice"},
        {"tcp+tls://host:1\nservername=x),stdio(sh", "line 2 \"servername=x),stdio(sh\": 'x),stdio(sh' is not a host name"},
        {"tcp+tls://host:1\ncert=op.pem", "line 2 \"cert=op.pem\": a client certificate needs its key: add key=FILE"},
        {"tcp+tls://host:1\nca=/c.pem\nkey=op.key", "line 3 \"key=op.key\": a client key needs its certificate: add cert=FILE"},
        {"tcp://x),stdio(sh:1", "'x),stdio(sh' is not a host name"},
        {"tcp://[fe80::1%lo:x]:1", "'fe80::1%lo:x' is not an IPv6 address"},
    };
    for (const auto& c : cases) {
        NetworkAddress address;
        std::string problem;
        EXPECT_FALSE(platform::parseNetworkEntry(c.line, address, problem)) << '"' << c.line << '"';
        EXPECT_EQ(problem, c.problem) << '"' << c.line << '"';
    }
}

TEST(NetworkAddress, ADiagnosisOfAnEntryFileNamesTheFileAndTheLine)
{
    PortDirectory ports;
    const std::string path = ports.path() + "/COM4";
    const auto read = [&](const std::string& content, NetworkAddress& address, std::string& diagnosis) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
        return platform::readNetworkEntry(path, address, diagnosis);
    };
    const struct {
        std::string content;
        int error;
        std::string diagnosis;
    } cases[] = {
        {"tcp://127.0.0.1:2000\n", 0, ""},
        {"tcp://127.0.0.1:2000", 0, ""},
        {"tcp://127.0.0.1:2000\r\n", 0, ""},
        {"tcp://127.0.0.1:2000 \n", EINVAL, "the port entry " + path + ", line 1 \"tcp://127.0.0.1:2000 \": blanks after the address"},
        {"tcp://127.0.0.1:2000\ntcp://127.0.0.1:2001\n", EINVAL,
         "the port entry " + path + ", line 2 \"tcp://127.0.0.1:2001\": a plain entry takes no KEY=VALUE lines: write "
         "tcp+tls:// or rfc2217+tls:// for TLS"},
        {"tcp+tls://127.0.0.1:2000\nca=missing.pem\n", ENOENT,
         "the port entry " + path + ": cannot read its CA file " + ports.path() + "/missing.pem: No such file or directory"},
        {"", EINVAL, "the port entry " + path + ", line 1 \"\": the entry is empty"},
        {"ftp://h:1\x01\n", EINVAL, "the port entry " + path + ", line 1 \"ftp://h:1\\x01\": unknown scheme 'ftp': use tcp:// or rfc2217://"},
        {std::string(5000, 'x'), EINVAL, "the port entry " + path + " is not an address: it is longer than 4096 bytes"},
    };
    for (const auto& c : cases) {
        NetworkAddress address;
        std::string diagnosis;
        EXPECT_EQ(read(c.content, address, diagnosis), c.error) << c.content;
        EXPECT_EQ(diagnosis, c.diagnosis) << c.content;
    }
}

// The files an entry names are its folder's when relative; a private key is
// refused, as ssh refuses one, when others may read or change it, when it is
// someone else's, or when a passphrase seals it.
TEST(NetworkAddress, KeyFilesAreTakenFromTheEntryFolderAndRefusedWhenOthersCouldUseThem)
{
    PortDirectory ports;
    const std::string path = ports.path() + "/COM4";
    const std::string key = ports.path() + "/op.key";
    std::ofstream(ports.path() + "/ca.pem") << "-----BEGIN CERTIFICATE-----\n";
    std::ofstream(ports.path() + "/op.pem") << "-----BEGIN CERTIFICATE-----\n";
    std::ofstream(path) << "rfc2217+tls://127.0.0.1:2000\nca=ca.pem\ncert=./op.pem\nkey=" << key << "\n";
    const std::string plain = "-----BEGIN PRIVATE KEY-----\n";
    const std::string sealed = "-----BEGIN ENCRYPTED PRIVATE KEY-----\n";
    const std::string sealedRsa = "-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\n";
    const std::string entry = "the port entry " + path + ": the key file " + key;
    const std::string passphrase = entry + " has a passphrase, which no one is there to type when the link opens: "
        "remove the passphrase: openssl pkey -in " + key + " -out " + key + ".plain, and write key=" + key + ".plain";
    const struct {
        std::string content;
        mode_t mode;
        bool someoneElses;
        int error;
        std::string diagnosis;
    } cases[] = {
        {plain, 0600, false, 0, ""},
        {plain, 0400, false, 0, ""},
        {plain, 0644, false, EPERM, entry + " is open to others (mode 0644): chmod 600 " + key},
        {plain, 0620, false, EPERM, entry + " is open to others (mode 0620): chmod 600 " + key},
        {plain, 0601, false, EPERM, entry + " is open to others (mode 0601): chmod 600 " + key},
        {plain, 0600, true, EPERM, entry + " belongs to another user (uid 65534): keep a copy of your own, cp " + key
             + " ~/ and chmod 600 it"},
        {sealed, 0600, false, EPERM, passphrase},
        {sealedRsa, 0600, false, EPERM, passphrase},
    };
    for (const auto& c : cases) {
        if (c.someoneElses && ::geteuid() != 0) continue; // only root can give a file away
        std::ofstream(key, std::ios::trunc) << c.content;
        ASSERT_EQ(::chmod(key.c_str(), c.mode), 0);
        ASSERT_EQ(::chown(key.c_str(), c.someoneElses ? 65534 : ::geteuid(), static_cast<gid_t>(-1)), 0);
        NetworkAddress address;
        std::string diagnosis;
        EXPECT_EQ(platform::readNetworkEntry(path, address, diagnosis), c.error) << c.mode;
        EXPECT_EQ(diagnosis, c.diagnosis) << c.mode;
        if (c.error == 0) {
            EXPECT_EQ(address.ca, ports.path() + "/ca.pem");
            EXPECT_EQ(address.cert, ports.path() + "/op.pem");
            EXPECT_EQ(address.key, key);
            EXPECT_EQ(address.entry(), "rfc2217+tls://127.0.0.1:2000\nca=" + address.ca + "\ncert=" + address.cert
                                           + "\nkey=" + key + "\n");
        }
    }
}

// Whoever can change an entry, its folder or a file it names can point the
// port at their own host and CA: each must be ours or root's and writable by
// its owner alone, as ssh wants its own. The key goes on as the very file
// checked, whatever its path names afterwards.
TEST(NetworkAddress, TrustFilesAreRefusedWhenAnotherUserCouldChangeThem)
{
    PortDirectory ports;
    const std::string folder = ports.path() + "/entries";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string path = folder + "/COM4", ca = folder + "/ca.pem", cert = folder + "/op.pem";
    const std::string key = folder + "/op.key";
    std::ofstream(ca) << "-----BEGIN CERTIFICATE-----\n";
    std::ofstream(cert) << "-----BEGIN CERTIFICATE-----\n";
    std::ofstream(key) << "-----BEGIN PRIVATE KEY-----\n";
    ASSERT_EQ(::chmod(key.c_str(), 0600), 0);
    std::ofstream(path) << "rfc2217+tls://127.0.0.1:2000\nca=ca.pem\ncert=op.pem\nkey=op.key\n";
    const std::string entry = "the port entry " + path;
    const passwd* us = ::getpwuid(::geteuid());
    const std::string user = "chown " + std::string(us ? us->pw_name : std::to_string(::geteuid())) + " ";
    const struct {
        const char* name;
        std::string file;
        mode_t mode;      // the file's mode for the row, put back after it
        bool someoneElses;
        std::string diagnosis;
    } cases[] = {
        {"all private", path, 0600, false, ""},
        {"readable by all, as a umask of 022 leaves them", ca, 0644, false, ""},
        {"an entry others may change", path, 0664, false,
         entry + " can be changed by others (mode 0664): chmod go-w " + path},
        {"an entry anyone may change", path, 0666, false,
         entry + " can be changed by others (mode 0666): chmod go-w " + path},
        {"a folder others may change", folder, 0777, false,
         entry + ": its folder " + folder + " can be changed by others (mode 0777): chmod go-w " + folder},
        {"a CA file others may change", ca, 0666, false,
         entry + ": its CA file " + ca + " can be changed by others (mode 0666): chmod go-w " + ca},
        {"a certificate others may change", cert, 0620, false,
         entry + ": its certificate file " + cert + " can be changed by others (mode 0620): chmod go-w " + cert},
        {"an entry of another user", path, 0600, true,
         entry + " belongs to another user (uid 65534), who could point the port elsewhere: " + user + path},
        {"a CA file of another user", ca, 0644, true,
         entry + ": its CA file " + ca + " belongs to another user (uid 65534), who could point the port elsewhere: "
             + user + ca},
        {"a folder of another user", folder, 0700, true,
         entry + ": its folder " + folder + " belongs to another user (uid 65534), who could point the port "
             "elsewhere: " + user + folder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.someoneElses && ::geteuid() != 0) continue; // only root can give a file away
        struct stat before {};
        ASSERT_EQ(::stat(c.file.c_str(), &before), 0);
        ASSERT_EQ(::chmod(c.file.c_str(), c.mode), 0);
        if (c.someoneElses) {
            ASSERT_EQ(::chown(c.file.c_str(), 65534, static_cast<gid_t>(-1)), 0);
        }
        NetworkAddress address;
        std::string diagnosis;
        EXPECT_EQ(platform::readNetworkEntry(path, address, diagnosis), c.diagnosis.empty() ? 0 : EPERM);
        EXPECT_EQ(diagnosis, c.diagnosis);
        if (c.diagnosis.empty()) {
            // Another key put in its place after the check is not the one handed on.
            ASSERT_TRUE(address.keyFile);
            std::ofstream(folder + "/other.key") << "-----BEGIN OTHER KEY-----\n";
            ASSERT_EQ(::rename((folder + "/other.key").c_str(), key.c_str()), 0);
            std::string handedOn;
            std::getline(std::ifstream("/proc/self/fd/" + std::to_string(*address.keyFile)), handedOn);
            EXPECT_EQ(handedOn, "-----BEGIN PRIVATE KEY-----");
            std::ofstream(key, std::ios::trunc) << "-----BEGIN PRIVATE KEY-----\n";
            ASSERT_EQ(::chmod(key.c_str(), 0600), 0);
        }
        ASSERT_EQ(::chmod(c.file.c_str(), before.st_mode & 07777), 0);
        ASSERT_EQ(::chown(c.file.c_str(), before.st_uid, static_cast<gid_t>(-1)), 0);
    }
}

// A link that never leaves the machine: 127.0.0.0/8, ::1 and "localhost".
TEST(NetworkAddress, LoopbackIsTheWhole127NetworkOneAndLocalhost)
{
    const struct {
        const char* line;
        bool loopback;
    } cases[] = {
        {"tcp://127.0.0.1:1", true},   {"tcp://127.255.3.4:1", true},     {"tcp://[::1]:1", true},
        {"tcp://localhost:1", true},   {"tcp://LocalHost:1", true},       {"tcp://128.0.0.1:1", false},
        {"tcp://126.255.255.255:1", false}, {"tcp://0.0.0.0:1", false},   {"tcp://[::2]:1", false},
        {"tcp://[::ffff:127.0.0.1]:1", false}, {"tcp://localhost.example:1", false}, {"tcp://bench-3:1", false},
    };
    for (const auto& c : cases) {
        NetworkAddress address;
        std::string problem;
        ASSERT_TRUE(platform::parseNetworkEntry(c.line, address, problem)) << c.line << ": " << problem;
        EXPECT_EQ(address.isLoopback(), c.loopback) << c.line;
    }
}
