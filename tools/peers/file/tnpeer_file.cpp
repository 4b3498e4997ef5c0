// tnpeer_file: a local file server for the file client. Serves generated content or a folder on
// 127.0.0.2, 127.0.0.3 and 127.0.0.4 at one port until interrupted, and prints a host map for TN_HOSTS
// that names the twelve file-server names after those addresses by data centre.
//
//   tnpeer_file [--port N] [--folder DIR | --files N] [--domain NAME] [--latency A,B,C] [--fault NAME]...
//
// --fault scripts a fault on the first two servers (the third stays sound): bad-crc, bad-sequence,
// oversize, duplicate, silent or close. At exit it prints one verdict line on what the clients sent.
#include "tools/peers/file/peerfile.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <string>

int main(int argc, char **argv) {
    tnpeer::FilePeerConfig config;
    std::string folder, domain = "tarnhollow.com";
    unsigned files = 24;
    unsigned programFileId = 0;
    std::string signature = "good";
    std::vector<std::string> faults;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--port" && value) {
            config.port = (uint16_t)atoi(value), ++i;
        } else if (arg == "--folder" && value) {
            folder = value, ++i;
        } else if (arg == "--files" && value) {
            files = (unsigned)atoi(value), ++i;
        } else if (arg == "--program-file-id" && value) {
            programFileId = (unsigned)strtoul(value, nullptr, 0), ++i;
        } else if (arg == "--signature" && value) {
            signature = value, ++i;
        } else if (arg == "--fault" && value) {
            faults.push_back(value), ++i;
        } else if (arg == "--domain" && value) {
            domain = value, ++i;
        } else if (arg == "--latency" && value) {
            unsigned a = 0, b = 0, c = 0;
            sscanf(value, "%u,%u,%u", &a, &b, &c);
            config.scripts.resize(3);
            config.scripts[0].latencyMs = a;
            config.scripts[1].latencyMs = b;
            config.scripts[2].latencyMs = c;
            ++i;
        } else {
            fprintf(stderr, "usage: tnpeer_file [--port N] [--folder DIR | --files N] [--domain NAME] "
                            "[--latency A,B,C] [--program-file-id N] "
                            "[--signature good|bad|missing] [--fault NAME]...\n");
            return 2;
        }
    }
    // The quit signals are blocked from the start, before the server's threads start (they inherit the
    // mask), so that only the wait below takes them: a quit while a large folder is read (seconds) ends the
    // server in order too.
    sigset_t quit;
    sigemptyset(&quit);
    sigaddset(&quit, SIGINT);
    sigaddset(&quit, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &quit, nullptr);
    std::string error;
    if (!folder.empty()) {
        std::vector<uint32_t> unmatched;
        if (!tnpeer::FilePeerLoadFolder(&config, folder, &error, &unmatched)) {
            fprintf(stderr, "tnpeer_file: %s\n", error.c_str());
            return 1;
        }
        if (!unmatched.empty()) {
            std::sort(unmatched.begin(), unmatched.end());
            fprintf(
                stderr,
                "tnpeer_file: %zu compressed streams were not made from the files beside them (the first: "
                "%u.cmp); those files are sent stored\n",
                unmatched.size(), unmatched[0]);
        }
    } else {
        tnpeer::FilePeerGenerate(&config, files, 1);
    }
    if (programFileId) tnpeer::FilePeerSetProgramFileId(&config, programFileId);
    // The program image's signature file: signed with the local peers' key, spoilt, or left out.
    tnpeer::ProgramSignature kind = signature == "bad"       ? tnpeer::ProgramSignature::Bad
                                    : signature == "missing" ? tnpeer::ProgramSignature::Missing
                                                             : tnpeer::ProgramSignature::Good;
    if (signature != "good" && signature != "bad" && signature != "missing") {
        fprintf(stderr, "tnpeer_file: --signature takes good, bad or missing\n");
        return 2;
    }
    if (!tnpeer::FilePeerSignProgram(&config, kind, &error)) {
        fprintf(stderr, "tnpeer_file: %s\n", error.c_str());
        return 1;
    }
    for (const std::string &fault : faults) {
        if (!tnpeer::FilePeerApplyFault(&config, fault, &error)) {
            fprintf(stderr, "tnpeer_file: %s\n", error.c_str());
            return 2;
        }
    }
    // A quit that came while the folder was read ends the server before it listens, as a quit does.
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGINT) || sigismember(&pending, SIGTERM)) return 0;
    const std::vector<std::string> addresses = config.addresses;
    tnpeer::FilePeer peer;
    if (!peer.Start(std::move(config), &error)) {
        fprintf(stderr, "tnpeer_file: %s\n", error.c_str());
        return 1;
    }
    // The client's data centres of the twelve names: 0, 1, 2, 0, 0, 0, 2, 2, 2, 1, 1, 1.
    static const int centre[12] = {0, 1, 2, 0, 0, 0, 2, 2, 2, 1, 1, 1};
    printf("# port %u: TN_FILE_PORT=%u; host map for TN_HOSTS:\n", peer.Port(), peer.Port());
    for (int i = 0; i < 12; ++i)
        printf("File%d.%s %s\n", i + 1, domain.c_str(), addresses[centre[i]].c_str());
    fflush(stdout);
    int signal = 0;
    while (sigwait(&quit, &signal) != 0) {
    }
    peer.Stop();
    tnpeer::FilePeerStats stats = peer.Stats();
    fprintf(stderr, "tnpeer_file: %s\n", tnpeer::FilePeerVerdict(stats).c_str());
    return 0;
}
