// A test-only app for the playback road: an entry's playback bar on a four-second tone, a second
// bar on a WAV the browser cannot play (IMA ADPCM, which the app itself reads), and a share sheet with a text, a link and the tone's file, served through the browser host with the
// page's audio and share services. Prints "URL <address>" on its first line, then serves until its
// standard input closes (or two minutes pass).

#include "RunUntilClosed.h"
#include "Tovrenna/recording/PlayerView.h"
#include "Tovrenna/ui/ActivityViewController.h"
#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"
#include "platform/audio/AudioSystem.h"
#include "platform/audio/WavWriter.h"
#include "platform/cloud/StderrConsole.h"
#include "platform/observe/Published.h"
#include "platform/ui/BrowserHost.h"
#include "platform/ui/PageMedia.h"
#include "platform/ui/PageShare.h"

#include <csignal>
#include <cmath>
#include <cstring>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <numbers>
#include <sndfile.h>
#include <vector>

namespace ui = platform::ui;
namespace audio = platform::audio;
namespace observe = platform::observe;
using namespace tovrenna;
using namespace std::chrono_literals;

namespace {

struct Sharing {
    observe::Published<bool> isShowing{false};
};

// The road may end the server with SIGTERM: its folder goes too (with calls safe in a handler).
char toneFile[4096];
char adpcmFile[4096];
char toneFolder[4096];
extern "C" void removeAndExit(int) {
    ::unlink(toneFile);
    ::unlink(adpcmFile);
    ::rmdir(toneFolder);
    ::_exit(0);
}

void writeTone(const std::filesystem::path& file, double seconds) {
    auto writer = audio::WavWriter::create(file, 44100, 1);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * 44100));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(6000 * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(i) / 44100));
    writer.write(samples);
    writer.close();
}

// Audio in a coding browsers do not play, though it is a WAV file.
bool writeAdpcm(const std::filesystem::path& file) {
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM;
    SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
    if (!out) return false;
    std::vector<short> samples(22050 * 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<short>(6000 * std::sin(2 * std::numbers::pi * 330 * static_cast<double>(i) / 22050));
    sf_write_short(out, samples.data(), static_cast<sf_count_t>(samples.size()));
    return sf_close(out) == 0;
}

}  // namespace

int main() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tovrenna-playback-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    const std::filesystem::path folder = pattern;
    const auto file = folder / "entry.wav";
    if (file.native().size() >= sizeof toneFile) return 1;
    const auto unplayableFile = folder / "adpcm.wav";
    std::strcpy(toneFile, file.c_str());
    std::strcpy(adpcmFile, unplayableFile.c_str());
    std::strcpy(toneFolder, folder.c_str());
    std::signal(SIGTERM, removeAndExit);
    writeTone(file, 4);
    if (!writeAdpcm(unplayableFile)) return 1;

    platform::runtime::MainLoop loop;
    ui::Host host{loop};
    auto system = audio::AudioSystem::create(loop);
    auto media = ui::PageMedia::create(loop);
    system->setPlaybackOutput(media);
    auto share = ui::PageShare::create(loop, media);
    auto player = PlayerViewModel::create(file, system, platform::cloud::StderrConsole::create());
    auto unplayable = PlayerViewModel::create(unplayableFile, system, platform::cloud::StderrConsole::create());
    auto sharing = std::make_shared<Sharing>();
    const std::vector<ActivityItem> items{"I wanted to share this with you from my Tovrenna journal!\n\n",
                                          "https://example.org/app", "", file};

    host.setRoot([player, unplayable, sharing, items, share] {
        return ui::VStack({ui::Text("Playback").font(graphik(20, ui::FontWeight::semibold)).foreground(colors::beige1),
                           ui::VStack({ui::View(PlayerView{player})}).accessibilityIdentifier("playable"),
                           ui::Text(ui::Verbatim{"progress " + std::to_string(static_cast<int>(player->progress.value()))})
                               .font(graphik(13))
                               .foreground(colors::beige3)
                               .accessibilityIdentifier("progress"),
                           ui::VStack({ui::View(PlayerView{unplayable})}).accessibilityIdentifier("unplayable"),
                           ui::Button("Share", [sharing] { sharing->isShowing.set(true); }).accessibilityIdentifier("share"),
                           ui::Spacer()},
                          ui::HorizontalAlignment::leading, 24)
            .padding(24)
            .frame({.maxWidth = ui::infinity, .maxHeight = ui::infinity})
            .background(colors::beige6)
            .sheet(ui::bind(sharing, &Sharing::isShowing), [items] { return ui::View(ActivityViewController{items}); })
            .environmentObject(share);
    });
    auto browser = ui::BrowserHost::start(host, {.services = {share->pageService()}, .media = media});
    std::cout << "URL " << browser->url() << std::endl;

    runUntilStdinCloses(loop, 120s);
    browser->stop();
    player.reset();
    unplayable.reset();
    std::filesystem::remove_all(folder);
    return 0;
}
