// Prepares a data folder for the onboarding road, with the app's own stores: an e-mail account
// whose address is verified and which has no profile yet, nobody signed in.
//
// Usage: e2e_login_fixture <empty data folder> <address> <password>
// Prints "ACCOUNT <address>" on success.

#include "platform/cloud/LocalAuthentication.h"
#include "platform/cloud/Mail.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Task.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <regex>
#include <string>

namespace fs = std::filesystem;
namespace cloud = platform::cloud;
namespace runtime = platform::runtime;

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: e2e_login_fixture <data folder> <address> <password>\n");
        return 2;
    }
    const fs::path data = argv[1];
    const std::string address = argv[2];
    try {
        fs::create_directories(data);
        runtime::MainLoop loop{std::make_shared<runtime::SystemClock>()};
        auto auth = cloud::LocalAuthentication::open(data / "accounts.sqlite", loop.sharedClock());
        // The verification mail goes to a folder of its own, which is read and removed here.
        const fs::path mails = data / "fixture-mail";
        auth->setMailer(cloud::OutboxMailer::create(mails, loop.sharedClock()), [] { return std::string("http://localhost:1"); });

        runtime::runBlocking(loop, auth->createAccount(address, argv[3]));
        runtime::runBlocking(loop, auth->sendEmailVerification());
        std::smatch code;
        const std::string link = cloud::readOutbox(mails).front().links.front();
        if (!std::regex_search(link, code, std::regex("code=([A-Za-z0-9_-]+)")) ||
            auth->verifyEmail(code[1].str()) != cloud::LinkOutcome::done) {
            std::fprintf(stderr, "e2e_login_fixture: the address could not be verified\n");
            return 1;
        }
        fs::remove_all(mails);
        auth->signOut();

        loop.runUntilIdle();
        std::printf("ACCOUNT %s\n", address.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "e2e_login_fixture: %s\n", e.what());
        return 1;
    }
}
