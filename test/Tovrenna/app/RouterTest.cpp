// Routers: path operations, the protocol lattice hosting several flows on one path, the one-key
// destination form, the encoded path and cutting a path back to where a self-test began.

#include "Tovrenna/app/DestinationCoding.h"
#include "Tovrenna/app/PopBackInPath.h"
#include "Tovrenna/app/Router.h"
#include "Tovrenna/app/RouterProtocol.h"
#include "Tovrenna/app/RouterProtocols.h"
#include "platform/json/Json.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

namespace json = platform::json;
namespace ui = platform::ui;
using namespace tovrenna;

// The shared lattice relates the flows as designed (checked without the flows' own types).
static_assert(std::is_base_of_v<MindfulBreathingRouterProtocol, WellBeingNextExerciseRouterProtocol>);
// The base-of check needs the derived class to be complete but no flow's destinations, so a broken
// inheritance link stops the build here before any test runs.
static_assert(std::is_base_of_v<WayOfRelaxRouterProtocol, WellBeingNextExerciseRouterProtocol>);
static_assert(std::is_base_of_v<WellBeingNextExerciseRouterProtocol, EntryDetailsRouter>);
static_assert(std::is_base_of_v<EntryDetailsRouter, RecordRouterProtocol>);
static_assert(std::is_base_of_v<AnxietyTestRouterProtocol, RecordRouterProtocol>);
static_assert(std::is_base_of_v<RouterProtocol<RecordDestination>, RecordRouterProtocol>);
// The negative check keeps the lattice one-way. A screen holding only EntryDetailsRouter must not
// gain the push for RecordDestination, while RecordRouterProtocol has it as well as everything
// below it.
static_assert(!std::is_base_of_v<RouterProtocol<RecordDestination>, EntryDetailsRouter>);

namespace fixture {

// Flows of the test, shaped like the app's: cases as structs in a variant, one-key coded.
struct RecordView {
    // encodeCases writes this name as the single JSON key, giving {"recordView":{}}. Renaming it
    // changes the encoded path and the text that the pop-back keywords are searched in.
    static constexpr const char* caseName = "recordView";
    bool operator==(const RecordView&) const = default;
};
struct EntryDetailView {
    static constexpr const char* caseName = "entryDetailView";
    bool operator==(const EntryDetailView&) const = default;
};
struct Record {
    std::variant<EntryDetailView, RecordView> value;
    bool operator==(const Record&) const = default;
};
inline json::Value encodeDestination(const Record& d) { return encodeCases(d.value); }
// Replaces the default type name in the encoded path. Detail has no such function, so its entry
// falls back to the C++ type name, and the encoded-path test relies on having one type of each
// kind.
inline std::string destinationTypeName(const Record&) { return "Fixture.Record"; }

struct AnxietyView {
    static constexpr const char* caseName = "anxietyView";
    bool operator==(const AnxietyView&) const = default;
};
struct AnxietyTest {
    static constexpr const char* caseName = "anxietyTest";
    bool isFromInAccurateTest = false;
    bool operator==(const AnxietyTest&) const = default;
};
// The key is part of the encoded text, so AnxietyTest{true} becomes
// {"anxietyTest":{"isFromInAccurateTest":true}}. A payload without a required key is a decoding
// error.
inline void describe(json::Keys<AnxietyTest>& k) { k.required("isFromInAccurateTest", &AnxietyTest::isFromInAccurateTest); }
struct TellMeMore {
    static constexpr const char* caseName = "tellmeMore";
    std::string question;
    bool operator==(const TellMeMore&) const = default;
};
inline void describe(json::Keys<TellMeMore>& k) { k.required("question", &TellMeMore::question); }
struct Detail {
    std::variant<AnxietyView, AnxietyTest, TellMeMore> value;
    bool operator==(const Detail&) const = default;
};
inline json::Value encodeDestination(const Detail& d) { return encodeCases(d.value); }

struct AnxietyTestResult {
    static constexpr const char* caseName = "anxietyTestResult";
    bool operator==(const AnxietyTestResult&) const = default;
};
struct TestResultReport {
    static constexpr const char* caseName = "testResultReport";
    std::vector<int> scores;
    bool operator==(const TestResultReport&) const = default;
};
// An unlabelled payload goes under the key "_0", so scores {1, 2} become
// {"testResultReport":{"_0":[1,2]}}.
inline void describe(json::Keys<TestResultReport>& k) { k.required("_0", &TestResultReport::scores); }
struct Anxiety {
    std::variant<AnxietyTestResult, TestResultReport> value;
    bool operator==(const Anxiety&) const = default;
};
inline json::Value encodeDestination(const Anxiety& d) { return encodeCases(d.value); }

struct Breathing {
    int minutes = 1;
    bool operator==(const Breathing&) const = default;
};
// Breathing is a plain struct and not a variant of cases, so encodeCases cannot name its case. The
// name and the payload object are given by hand.
inline json::Value encodeDestination(const Breathing& d) {
    return json::Value(json::encodeCase("breathing", json::Object{{"minutes", d.minutes}}));
}

// A destination with no encoded form.
struct Opaque {
    bool operator==(const Opaque&) const = default;
};

struct ForgotPasswordSuccess {
    static constexpr const char* caseName = "forgotPasswordSuccess";
    std::string emailId;
    bool operator==(const ForgotPasswordSuccess&) const = default;
};
inline void describe(json::Keys<ForgotPasswordSuccess>& k) { k.required("emailId", &ForgotPasswordSuccess::emailId); }
using OnboardingCases = std::variant<RecordView, ForgotPasswordSuccess, TestResultReport>;

// The same lattice as the app's, over the fixture flows.
using BreathingProtocol = RouterProtocol<Breathing>;
using AnxietyProtocol = RouterProtocol<Anxiety>;
// Each level of the lattice adds flows to the one below. This one pushes Breathing and Anxiety,
// the next adds Detail and the last adds Record, so the static type a screen holds decides which
// destinations it can push.
class NextExerciseProtocol : public ComposedRouterProtocol<BreathingProtocol, AnxietyProtocol> {};
class DetailsProtocol : public ComposedRouterProtocol<NextExerciseProtocol, RouterProtocol<Detail>> {};
class RecordProtocol : public ComposedRouterProtocol<DetailsProtocol, RouterProtocol<Record>> {};

class HostRouter final : public RecordProtocol {
public:
    using RecordProtocol::navigate;
    // Overrides one flow's push; the others stay the protocols' defaults.
    void navigate(const Anxiety& d) override {
        // Encoded before the push, so the log keeps the order of the Anxiety pushes whichever
        // protocol they came through.
        log.push_back(json::write(encodeDestination(d)));
        // The qualified name calls the inherited default without virtual dispatch. A plain
        // navigate(d) would pick this override again and recurse without end.
        RecordProtocol::navigate(d);
    }
    // The private constructor makes create the only way to get a router, so each one is owned by a
    // shared_ptr from the start, which the protocol pointers in the tests share. std::make_shared
    // could not reach that constructor, hence the new inside a member.
    static std::shared_ptr<HostRouter> create() { return std::shared_ptr<HostRouter>(new HostRouter()); }
    std::vector<std::string> log;

private:
    HostRouter() = default;
};

class PlainRouter final : public RouterProtocol<Record> {
public:
    static std::shared_ptr<PlainRouter> create() { return std::shared_ptr<PlainRouter>(new PlainRouter()); }

private:
    PlainRouter() = default;
};

}  // namespace fixture

using namespace fixture;

namespace {

// Taking a list of AnyDestination lets one path mix Record, Detail, Breathing and the rest, each
// converted on its own. The first item is the oldest screen, the last is the one on top.
ui::NavigationPath pathOf(std::initializer_list<ui::AnyDestination> items) { return ui::NavigationPath(items); }

Record recordView() { return Record{RecordView{}}; }
Detail anxietyView() { return Detail{AnxietyView{}}; }
Detail anxietyTest(bool flag = false) { return Detail{AnxietyTest{flag}}; }
Anxiety anxietyTestResult() { return Anxiety{AnxietyTestResult{}}; }
Record entryDetailView() { return Record{EntryDetailView{}}; }

}  // namespace

TEST(Router, PathOperationsChangeThePathOncePerOperation) {
    auto router = PlainRouter::create();
    // Reads the counter anew at each call, so the comparisons below measure the announcements made
    // since the last saved value.
    auto changes = [&] { return router->navigationPath.changeCount(); };

    router->back();  // empty: nothing happens, no change is announced
    EXPECT_TRUE(router->navigationPath.value().empty());
    EXPECT_EQ(changes(), 0u);

    router->root();
    EXPECT_TRUE(router->navigationPath.value().empty());

    // What root() announces on an already empty path is left open, so the count is taken again
    // here instead of assuming it is still 0.
    auto before = changes();
    router->navigate(recordView());
    router->navigate(entryDetailView());
    router->navigate(recordView());
    EXPECT_EQ(changes(), before + 3);
    EXPECT_EQ(router->navigationPath.value(), pathOf({recordView(), entryDetailView(), recordView()}));

    router->back();
    EXPECT_EQ(router->navigationPath.value(), pathOf({recordView(), entryDetailView()}));

    before = changes();
    router->root();
    EXPECT_TRUE(router->navigationPath.value().empty());
    // Two screens leave the path but one change is announced, so an observer does not see a
    // half-emptied path in between.
    EXPECT_EQ(changes(), before + 1);
}

TEST(Router, PathBindingWritesThePathAndKeepsTheRouterAlive) {
    auto router = PlainRouter::create();
    // Watches the router without owning it, so the check after the reset can tell whether the
    // binding is what holds it.
    std::weak_ptr<PlainRouter> weak = router;
    auto binding = router->pathBinding();
    router->navigate(recordView());
    router->navigate(entryDetailView());
    // Drops the test's own reference. From here the binding is the remaining owner, and a binding
    // that kept a bare pointer would leave the weak pointer expired.
    router.reset();
    ASSERT_FALSE(weak.expired());

    // A copy of the path, so the pop changes nothing in the router until set writes the shortened
    // path back as a whole.
    auto path = binding.value();
    path.pop_back();  // the stack's own back control
    binding.set(path);
    EXPECT_EQ(weak.lock()->navigationPath.value(), pathOf({recordView()}));
}

TEST(RouterProtocols, OneRouterHostsRecordDetailExerciseAndTestFlowsOnOnePath) {
    auto router = HostRouter::create();
    router->navigate(recordView());
    router->navigate(anxietyView());
    router->navigate(Breathing{5});
    router->navigate(anxietyTestResult());

    // Screens reach the same router through the protocol of their own flow only.
    std::shared_ptr<NextExerciseProtocol> asNextExercise = router;
    std::shared_ptr<AnxietyProtocol> asAnxiety = router;
    std::shared_ptr<DetailsProtocol> asDetails = router;
    // Overload resolution sees only the flows of the pointer's static type, but the push lands on
    // the router's own path, in call order with those made directly.
    asNextExercise->navigate(Breathing{3});
    asAnxiety->navigate(Anxiety{TestResultReport{{1, 2}}});
    asDetails->navigate(anxietyTest(true));

    EXPECT_EQ(router->navigationPath.value(),
              pathOf({recordView(), anxietyView(), Breathing{5}, anxietyTestResult(), Breathing{3},
                      Anxiety{TestResultReport{{1, 2}}}, anxietyTest(true)}));
    // The router's own override runs whichever protocol the push came through.
    EXPECT_EQ(router->log, (std::vector<std::string>{R"({"anxietyTestResult":{}})", R"({"testResultReport":{"_0":[1,2]}})"}));
    // Every protocol view shares the one path.
    EXPECT_EQ(&asAnxiety->navigationPath, &router->navigationPath);
    // Removes the newest element whichever flow pushed it, taking the shared path from 7 to 6.
    asDetails->back();
    EXPECT_EQ(router->navigationPath.value().size(), 6u);
}

TEST(DestinationCoding, EncodesEachCaseAsOneKeyHoldingItsPayload) {
    struct Case {
        const char* name;
        OnboardingCases value;
        const char* json;
    };
    for (const Case& c : {Case{"no payload", RecordView{}, R"({"recordView":{}})"},
                          Case{"labelled", ForgotPasswordSuccess{"a@b.c"}, R"({"forgotPasswordSuccess":{"emailId":"a@b.c"}})"},
                          Case{"unlabelled list", TestResultReport{{1, 2, 3}}, R"({"testResultReport":{"_0":[1,2,3]}})"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(json::write(encodeCases(c.value)), c.json);
        // The same text is read back, so each row fixes both directions and a change to one side
        // alone is caught.
        EXPECT_EQ(decodeCases<OnboardingCases>(json::parse(c.json)), c.value);
    }
}

TEST(DestinationCoding, DecodingNeedsExactlyOneKnownKey) {
    struct Case {
        const char* name;
        const char* json;
        bool ok;
    };
    // Only keys that name a case of the variant are counted. {"recordView":{},"extra":1} has one
    // such key and decodes, while {"unknown":{}} has none and fails just like the empty object.
    for (const Case& c : {Case{"one key", R"({"recordView":{}})", true},
                          Case{"unknown keys are ignored", R"({"recordView":{},"extra":1})", true},
                          Case{"two known keys", R"({"recordView":{},"forgotPasswordSuccess":{"emailId":""}})", false},
                          Case{"unknown key only", R"({"unknown":{}})", false},
                          Case{"empty object", "{}", false}}) {
        SCOPED_TRACE(c.name);
        json::CodingPath at{"path", "entries"};
        try {
            decodeCases<OnboardingCases>(json::parse(c.json), at);
            // Reached only when decoding returned, so a row marked as failing is caught here. The
            // handler checks the opposite, that a row marked as good did not throw.
            EXPECT_TRUE(c.ok);
        } catch (const json::DecodingError& e) {
            EXPECT_FALSE(c.ok);
            EXPECT_EQ(e.description, "Invalid number of keys found, expected one.");
            EXPECT_EQ(e.codingPath, (std::vector<std::string>{"path", "entries"}));  // the container's
        }
    }
}

TEST(DestinationCoding, MalformedPayloadsFailWithAnError) {
    // In turn: a payload that is not an object, a missing required key, a value of the wrong type,
    // a list element of the wrong type, an array instead of an object, and null. Each text is
    // valid JSON, so the error comes from decoding and not from parsing.
    for (const char* text : {R"({"recordView":1})", R"({"forgotPasswordSuccess":{}})",
                             R"({"forgotPasswordSuccess":{"emailId":7}})", R"({"testResultReport":{"_0":["x"]}})",
                             R"(["recordView"])", "null"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(decodeCases<OnboardingCases>(json::parse(text)), json::DecodingError);
    }
}

TEST(PopBackInPath, EncodedPathListsTypeNameThenJsonNewestFirst) {
    auto encoded = encodedNavigationPath(pathOf({recordView(), anxietyTest(true)}));
    ASSERT_TRUE(encoded);
    // Two strings for each element. The path runs oldest first and the list newest first, so
    // anxietyTest, pushed last, takes places 0 and 1, and recordView takes 2 and 3.
    ASSERT_EQ(encoded->size(), 4u);
    EXPECT_EQ((*encoded)[1], R"({"anxietyTest":{"isFromInAccurateTest":true}})");
    EXPECT_EQ((*encoded)[2], "Fixture.Record");
    EXPECT_EQ((*encoded)[3], R"({"recordView":{}})");
    // The default name depends on the compiler's spelling of the type, so just the part that must
    // appear is checked.
    EXPECT_NE((*encoded)[0].find("Detail"), std::string::npos);  // the C++ type name by default

    // One element without an encoding voids the whole result. Skipping it would shift the
    // positions from which the number of screens to pop is worked out.
    EXPECT_FALSE(encodedNavigationPath(pathOf({recordView(), Opaque{}})));
    // An empty path gives an empty list, which is a success and differs from the missing result
    // above.
    EXPECT_EQ(encodedNavigationPath({}), std::vector<std::string>{});
}

TEST(PopBackInPath, CutsBackToWhereTheTestFlowBegan) {
    struct Case {
        const char* name;
        ui::NavigationPath path;  // oldest first
        // Matters when only the test keyword matches. Set, the cut ends with the test screen;
        // clear, it takes the screen below as well.
        bool removeOnlyFromTest;
        std::size_t expectedLeft;
    };
    for (const Case& c : {
             // The view keyword is preferred and its oldest match counts, so all 4 screens go.
             // Stopping at the newest anxietyView would remove 1, and going by anxietyTest with
             // the flag set would remove 3.
             Case{"oldest view keyword wins", pathOf({anxietyView(), anxietyTest(), anxietyTestResult(), anxietyView()}), true, 0},
             Case{"view keyword above other screens", pathOf({recordView(), anxietyView(), anxietyTestResult()}), false, 1},
             Case{"test keyword, flag set", pathOf({entryDetailView(), anxietyTest(), anxietyTestResult()}), true, 1},
             Case{"test keyword, flag clear also removes the screen below", pathOf({entryDetailView(), anxietyTest(), anxietyTestResult()}), false, 0},
             Case{"test keyword at the bottom, flag clear: never more than the path", pathOf({anxietyTest()}), false, 0},
             Case{"test keyword at the bottom, flag set", pathOf({anxietyTest(), anxietyTestResult()}), true, 0},
             Case{"neither keyword", pathOf({recordView(), entryDetailView()}), false, 2},
             Case{"a payload holding a keyword matches too", pathOf({recordView(), Detail{TellMeMore{"anxietyView?"}}, recordView()}), true, 1},
             Case{"empty path", {}, false, 0},
             Case{"an unencodable element leaves the path alone", pathOf({anxietyView(), Opaque{}}), true, 2},
         }) {
        SCOPED_TRACE(c.name);
        // The row with Opaque has no encoded path and so no count to check. It still runs through
        // the router below, where its path must stay at 2.
        if (auto encoded = encodedNavigationPath(c.path)) {  // the count itself never exceeds the path
            // For entryDetailView, anxietyTest, anxietyTestResult the count is 2 with the flag set
            // and 3 with it clear. For anxietyTest alone with the flag clear, one match plus the
            // screen below would be 2, but the count stays at the path's size of 1.
            EXPECT_EQ(popBackCount(*encoded, c.removeOnlyFromTest, "anxietyView", "anxietyTest"),
                      c.path.size() - c.expectedLeft);
        }
        auto router = HostRouter::create();
        router->navigationPath.set(c.path);
        popOutOfAnxietyTestFlow(c.removeOnlyFromTest, *router);
        // Must stop the test on a mismatch, because the comparison below reads expectedLeft
        // elements from the router's path and would run past the end of a shorter one.
        ASSERT_EQ(router->navigationPath.value().size(), c.expectedLeft);
        // Elements leave from the newest end, so what remains has to equal the oldest part of the
        // original path.
        EXPECT_TRUE(std::equal(c.path.begin(), c.path.begin() + static_cast<std::ptrdiff_t>(c.expectedLeft),
                               router->navigationPath.value().begin()));
    }
}

TEST(PopBackInPath, DepressionFormUsesItsOwnKeywordsAndLeavesPathUnchangedWhenNothingMatches) {
    auto router = HostRouter::create();
    // Holds anxiety screens only. The depression form searches for other keywords, so nothing
    // matches although the anxiety form would cut this path to 1.
    router->navigationPath.set(pathOf({recordView(), anxietyView(), anxietyTestResult()}));
    auto changes = router->navigationPath.changeCount();
    popOutOfDepressionTestFlow(false, *router);
    EXPECT_EQ(router->navigationPath.value().size(), 3u);
    // A count of zero must not write the same path back, since even an equal value could announce
    // a change to observers.
    EXPECT_EQ(router->navigationPath.changeCount(), changes);

    // Newest first, with "T" in the type name's place. The view keyword sits in the older pair, so
    // 2 screens go, where the test keyword with the flag set would give 1.
    EXPECT_EQ(popBackCount({"T", R"({"depressionTest":{}})", "T", R"({"depressionView":{}})"}, true, "depressionView",
                           "depressionTest"),
              2u);
}
