/*
 * Checks the encoding of text into URLs, the joining of a base and a path, and the choice of
 * content type, by comparing results with literal expected strings. The URL tests walk tables of
 * cases, with a trace naming the failing row. The functions are called directly and the tests
 * share no state, so rows can be added or reordered freely.
 */
#include "platform/net/ContentType.h"
#include "platform/net/URLEncoding.h"

#include <gtest/gtest.h>

using namespace platform::net;

TEST(URLEncoding, QueryComponentsKeepOnlyUnreservedCharacters) {
    struct Case {
        std::string_view text, encoded;
    };
    // Escaping works on bytes: the é is two bytes in UTF-8 and gives %C3%A9. A space becomes %20,
    // not a plus. The last case passes its length because a zero byte would otherwise end the text
    // at once.
    for (const Case& c : {Case{"", ""},
                          Case{"AZaz09-._~", "AZaz09-._~"},
                          Case{"a b&c=d+e/f?g#h%i", "a%20b%26c%3Dd%2Be%2Ff%3Fg%23h%25i"},
                          Case{"café", "caf%C3%A9"},
                          Case{"key=1&admin=true", "key%3D1%26admin%3Dtrue"},
                          Case{std::string_view("\0\n", 2), "%00%0A"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(percentEncodeQueryComponent(c.text), c.encoded);
    }
}

TEST(URLEncoding, PathSegmentsStayOneSegment) {
    struct Case {
        std::string_view segment, encoded;
    };
    // A segment that is just "." or ".." has its dots escaped, since URL resolution would treat it
    // as a step in the path. Elsewhere dots stay: in "../admin" escaping the slash already leaves
    // one ordinary segment.
    for (const Case& c : {Case{"E1-abc_2", "E1-abc_2"},
                          Case{"a/b", "a%2Fb"},
                          Case{"../admin", "..%2Fadmin"},
                          Case{"..", "%2E%2E"},
                          Case{".", "%2E"},
                          Case{"a.wav", "a.wav"},
                          Case{"x?y#z", "x%3Fy%23z"},
                          Case{"", ""}}) {
        SCOPED_TRACE(c.segment);
        EXPECT_EQ(percentEncodePathSegment(c.segment), c.encoded);
    }
}

TEST(URLEncoding, JoinPutsExactlyOneSlashBetween) {
    struct Case {
        std::string_view base, path, joined;
    };
    for (const Case& c : {Case{"https://h/v2/", "/initiate", "https://h/v2/initiate"},
                          Case{"https://h/v2", "/initiate", "https://h/v2/initiate"},
                          Case{"https://h/", "community/recommend/U", "https://h/community/recommend/U"},
                          Case{"https://h", "community/x", "https://h/community/x"},
                          Case{"https://h//", "//x", "https://h/x"},
                          Case{"https://h/", "", "https://h/"}}) {
        SCOPED_TRACE(std::string(c.base) + " + " + std::string(c.path));
        EXPECT_EQ(joinURL(c.base, c.path), c.joined);
    }
}

TEST(ContentType, ComesFromTheExtension) {
    // Letter case in the extension does not matter, and a missing or unknown extension falls back
    // to the generic binary type.
    EXPECT_EQ(contentTypeForFile("/docs/E1.wav"), "audio/wav");
    EXPECT_EQ(contentTypeForFile("/docs/E1.WAV"), "audio/wav");
    EXPECT_EQ(contentTypeForFile("/docs/recording-merge.m4a"), "audio/mp4");
    EXPECT_EQ(contentTypeForFile("/docs/E1"), "application/octet-stream");
    EXPECT_EQ(contentTypeForFile("/docs/E1.xyz"), "application/octet-stream");
}
