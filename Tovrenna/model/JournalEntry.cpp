/*
 * Builds journal entries, maps them to stored keys, and works out the audio file and length that
 * belong to a recording. `durationText` takes the longest path: a stored text wins, otherwise
 * `localAudioURL` vets the id and names the file, `wavDurationSeconds` reads its chunks, and the
 * seconds become text. A step that finds nothing ends the chain with an empty optional. Nothing
 * computed here is written back to the entry.
 */
#include "Tovrenna/model/JournalEntry.h"

#include "Tovrenna/model/StringUtilities.h"
#include "Tovrenna/model/User.h"
#include "platform/json/Codec.h"
#include "platform/text/Unicode.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>

namespace tovrenna {

// The key texts are the stored format and follow no single style, as "duration" beside "UpdatedAt"
// and "User_FK" shows; changing one would orphan values saved under it.
void describe(platform::json::Keys<JournalEntry>& k) {
    k.optional("Tag", &JournalEntry::tag);
    k.optional("LastName", &JournalEntry::lastName);
    k.optional("Inspiration_Location", &JournalEntry::inspirationLocation);
    k.optional("Topics", &JournalEntry::topics);
    k.required("Transcription", &JournalEntry::transcription);
    k.required("JournalEntryID", &JournalEntry::journalEntryID);
    k.optional("Inspiration_Date", &JournalEntry::inspirationDate);
    k.optional("IsAudioUpload", &JournalEntry::isAudioUpload);
    k.optional("Inspiration_PublicFlag", &JournalEntry::inspirationPublicFlag);
    k.optional("duration", &JournalEntry::duration);
    k.optional("UpdatedAt", &JournalEntry::updatedAt);
    k.optional("Emojis", &JournalEntry::emojis);
    k.required("User_FK", &JournalEntry::userFK);
    k.optional("QuestionPrompt", &JournalEntry::questionPrompt);
    k.optional("SentimentScore", &JournalEntry::sentimentScore);
    k.optional("Transcription_UpdatedFlag", &JournalEntry::transcriptionUpdatedFlag);
    k.optional("IsAlertShown", &JournalEntry::isAlertShown);
    k.required("IsNotes", &JournalEntry::isNotes);
    k.required("CreatedAt", &JournalEntry::createdAt);
    k.optional("Places", &JournalEntry::places);
    k.optional("AppVersion", &JournalEntry::appVersion);
    k.optional("FirstName", &JournalEntry::firstName);
    k.optional("Named", &JournalEntry::named);
    k.optional("IsDeleted", &JournalEntry::isDeleted);
    k.optional("Email", &JournalEntry::email);
    k.optional("Emotions", &JournalEntry::emotions);
    k.optional("MagnitudeScore", &JournalEntry::magnitudeScore);
}

JournalEntry JournalEntry::newEntry(bool isNotes, const std::optional<User>& author,
                                    const platform::runtime::Clock& clock, std::optional<std::string> appVersion) {
    // Takes a pointer to member so one check for a missing author serves each copied field; the
    // location may stay unset, while names and email fall back to an empty text.
    auto authorText = [&](const std::optional<std::string> User::*field) {
        return author ? (*author).*field : std::nullopt;
    };
    JournalEntry entry;
    entry.tag = "";
    entry.lastName = authorText(&User::lastName).value_or("");
    entry.inspirationLocation = authorText(&User::location);
    entry.topics = std::vector<std::string>{};
    entry.transcription = "";
    entry.userFK = author ? author->userID : "";
    entry.journalEntryID = std::string(placeholderID);
    entry.inspirationDate = clock.now();
    entry.isAudioUpload = false;
    entry.inspirationPublicFlag = false;
    entry.duration = "";
    entry.updatedAt = clock.now();
    entry.emojis = "";
    entry.questionPrompt = "";
    entry.transcriptionUpdatedFlag = false;
    entry.isNotes = isNotes;
    entry.createdAt = clock.now();
    entry.appVersion = std::move(appVersion);
    entry.places = "";
    entry.named = "";
    entry.isDeleted = true;
    entry.email = authorText(&User::email).value_or("");
    entry.firstName = authorText(&User::firstName).value_or("");
    entry.emotions = "";
    entry.magnitudeScore = "0";
    entry.sentimentScore = "0";
    return entry;
}

// Letters and digits are compared as explicit ranges, so the answer does not vary with the locale.
// With no dot or slash allowed, "../x" fails at its first character; 128 characters pass and 129
// do not.
bool isPlainDocumentID(std::string_view id) {
    if (id == JournalEntry::placeholderID) return true;
    if (id.empty() || id.size() > 128) return false;
    for (char c : id) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                     c == '-';
        if (!plain) return false;
    }
    return true;
}

std::optional<std::filesystem::path> JournalEntry::localAudioURL(const std::filesystem::path& documentsFolder) const {
    if (isNotes) return std::nullopt;
    // Entry ids arrive from the cloud; one holding "/" or ".." must not reach outside the folder.
    if (!isPlainDocumentID(journalEntryID)) return std::nullopt;
    // The suffix is added after the check, because the check would refuse its dot.
    return documentsFolder / (journalEntryID + ".wav");
}

namespace {

// Each byte is widened before its shift, which keeps a large top byte from overflowing a signed
// int. The hex bytes 10 B1 02 00 give 0x0002B110, or 176400, on any host.
std::uint32_t littleEndian32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Hours are neither wrapped nor padded: 3725 seconds is 1 hour, 62 % 60 = 2 minutes and 5 seconds,
// so "1:02:05".
std::string hoursMinutesSeconds(long long seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

}  // namespace

// The length is the size of the data chunk divided by the byte rate from the format chunk, rounded
// down: 882000 bytes at 88200 bytes per second give 10.
std::optional<long long> wavDurationSeconds(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::array<unsigned char, 12> riff{};
    if (!in.read(reinterpret_cast<char*>(riff.data()), riff.size())) return std::nullopt;
    if (std::string_view(reinterpret_cast<const char*>(riff.data()), 4) != "RIFF" ||
        std::string_view(reinterpret_cast<const char*>(riff.data()) + 8, 4) != "WAVE")
        return std::nullopt;

    std::error_code error;
    const auto fileSize = std::filesystem::file_size(file, error);
    if (error) return std::nullopt;

    std::uint32_t byteRate = 0;
    // Walk the chunks; a damaged size ends the walk at the end of the file instead of looping.
    while (in) {
        std::array<unsigned char, 8> header{};
        if (!in.read(reinterpret_cast<char*>(header.data()), header.size())) break;
        std::string_view id(reinterpret_cast<const char*>(header.data()), 4);
        std::uint64_t size = littleEndian32(header.data() + 4);
        const auto start = static_cast<std::uint64_t>(in.tellg());
        if (id == "fmt ") {
            if (size < 16) return std::nullopt;
            std::array<unsigned char, 16> format{};
            if (!in.read(reinterpret_cast<char*>(format.data()), format.size())) return std::nullopt;
            byteRate = littleEndian32(format.data() + 8);
        } else if (id == "data") {
            // The format chunk has to come first; this also guards the division below.
            if (byteRate == 0) return std::nullopt;
            // A recorder that was cut off may leave the size unset; count what is there.
            std::uint64_t available = fileSize > start ? fileSize - start : 0;
            // A size field of 0xFFFFFFFF in a 176444-byte file whose audio starts at byte 44 is
            // cut to 176400.
            if (size > available) size = available;
            return static_cast<long long>(size / byteRate);
        }
        // Chunk bodies are padded to an even length: a size of 5 moves on by 6. The sum is 64-bit,
        // so a huge size cannot wrap back to an earlier offset.
        const std::uint64_t next = start + size + (size & 1);
        if (next >= fileSize) break;
        in.seekg(static_cast<std::streamoff>(next));
    }
    return std::nullopt;
}

// The stored text is returned as it stands, so its form may differ from the computed one. Checking
// it first also saves opening the file.
std::optional<std::string> JournalEntry::durationText(const std::filesystem::path& documentsFolder) const {
    if (isNotes) return std::nullopt;
    if (duration && !duration->empty()) return duration;
    auto file = localAudioURL(documentsFolder);
    if (!file) return std::nullopt;
    auto seconds = wavDurationSeconds(*file);
    if (!seconds) return std::nullopt;
    return hoursMinutesSeconds(*seconds);
}

std::vector<std::string> JournalEntry::placesList() const {
    return places ? splitCommaList(*places) : std::vector<std::string>{};
}

}  // namespace tovrenna
